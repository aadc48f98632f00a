// The checker finds damage: a sound pair passes, and each byte-level fault
// planted in a copy is reported with the expected message.
#include "fixture.h"

namespace {

class CheckTest : public SmallNodeTest {
 protected:
  // A fixed data file of 40 records with one unique 10-byte index, deep
  // enough (128-byte nodes) to have several levels.
  void build() {
    const IsamKeySegment seg[] = {{0, 10, 0}};
    const IsamIndexDef ix[] = {{10, 0, 0, 0, 0, 1, seg, "k"}};
    base = path("C");
    IsamFileDef d{base.c_str(), -1, 20, 0, 0, 1, 0, 0, ix, nullptr, nullptr, -1};
    ASSERT_EQ(CREIFIL(&d), 0);
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> r(20, ' ');
      std::snprintf(reinterpret_cast<char*>(r.data()), 11, "key%06d", i * 3);
      ASSERT_EQ(ADDREC(d.assignedFileNumber, r.data()), 0);
    }
    std::vector<uint8_t> buf(20);
    ASSERT_EQ(FRSREC(d.assignedFileNumber + 1, buf.data()), 0);
    ASSERT_EQ(DELREC(d.assignedFileNumber), 0);
    ASSERT_EQ(CLIFIL(&d), 0);
  }
  std::string base;
};

TEST_F(CheckTest, ReportsPlantedFaults) {
  ASSERT_NO_FATAL_FAILURE(build());
  kb::CheckReport sound = kb::check_files(base);
  ASSERT_TRUE(sound.ok()) << sound.text();
  ASSERT_GE(sound.indexes.at(0).depth, 2u);
  EXPECT_EQ(sound.records, 39u);
  EXPECT_EQ(sound.freeSlots, 1u);
  const auto dat = bytes("C.dat"), idx = bytes("C.idx");
  uint32_t root = at32(idx, kb::H_ROOT);
  // The first leaf: follow the first child down from the root.
  uint32_t leaf = root;
  while (idx[leaf + kb::N_LEAF] == 0) leaf = at32(idx, leaf + 14);
  struct Case {
    const char* file;
    size_t off;
    std::vector<uint8_t> v;
    const char* message;
  } cases[] = {
      {"C.idx", kb::H_UPDATE, {0xFF}, "not closed cleanly"},
      {"C.idx", leaf + 14 + 4, {'z'}, "keys out of order"},
      {"C.idx", leaf + kb::N_MEMBER, {3}, "member number"},
      {"C.idx", leaf + kb::N_USED, {0x7F}, "bytes used"},
      {"C.idx", leaf + kb::N_LEFT, {0x80}, "left link"},
      {"C.idx", leaf + 14, {0x07, 0, 0, 0}, "points at no active record"},
      {"C.idx", root + 14, {0x80, 0x80, 0, 0}, "unreadable node"},
      {"C.idx", root + 14, {0x80, 0, 0, 0}, "differ from the chain of right links"},
      {"C.dat", kb::H_ACTIVE, {99}, "active count"},
      {"C.dat", kb::H_FREE, {0x01}, "delete chain"},
  };
  for (const Case& c : cases) {
    write_bytes("C.dat", dat);
    write_bytes("C.idx", idx);
    std::vector<uint8_t> b = bytes(c.file);
    std::copy(c.v.begin(), c.v.end(), b.begin() + static_cast<long>(c.off));
    write_bytes(c.file, b);
    kb::CheckReport r = kb::check_files(base);
    EXPECT_NE(r.text().find(c.message), std::string::npos) << c.file << "@" << c.off << "\n" << r.text();
  }
}

}  // namespace
