// The checker finds damage: a sound pair passes, and each byte-level fault
// planted in a copy is reported with the expected message.
#include <functional>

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
      {"C.idx", leaf + kb::N_RIGHT,
       {static_cast<uint8_t>(leaf), static_cast<uint8_t>(leaf >> 8), static_cast<uint8_t>(leaf >> 16),
        static_cast<uint8_t>(leaf >> 24)},
       "chain of right links longer than the file holds nodes"},
      // A logical end far past the file: reported, without visiting every
      // node position up to it.
      {"C.idx", kb::H_LEND, {0xF0, 0xFF, 0xFF, 0xFF}, "physical end below logical end"},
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

namespace {

// With the pair's definition the checker also compares the headers with it,
// every index entry with the key formed from its record, and finds a missing
// index file and released nodes that still hold fields.
TEST_F(CheckTest, DefinitionFindsWrongKeysHeadersAndMissingFiles) {
  ASSERT_NO_FATAL_FAILURE(build());
  // Release the first leaf: delete every record it holds.
  {
    const IsamKeySegment seg[] = {{0, 10, 0}};
    const IsamIndexDef ix[] = {{10, 0, 0, 0, 0, 1, seg, "k"}};
    IsamFileDef d{base.c_str(), -1, 20, 0, 0, 1, 0, 0, ix, nullptr, nullptr, -1};
    ASSERT_EQ(OPNIFIL(&d), 0);
    std::vector<uint8_t> buf(20);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(FRSREC(d.assignedFileNumber + 1, buf.data()), 0);
      ASSERT_EQ(DELREC(d.assignedFileNumber), 0);
    }
    ASSERT_EQ(CLIFIL(&d), 0);
  }
  const kb::CheckFileDef def = {20, 0, false, 0, {{10, 0, false, false, 0, {{0, 10, 0}}}}};
  kb::CheckReport sound = kb::check_files(base, &def);
  ASSERT_TRUE(sound.ok()) << sound.text();
  ASSERT_GT(sound.freeNodes, 0u);
  const auto dat = bytes("C.dat"), idx = bytes("C.idx");
  uint32_t leaf = at32(idx, kb::H_ROOT);
  while (idx[leaf + kb::N_LEAF] == 0) leaf = at32(idx, leaf + 14);
  uint32_t rec = at32(idx, leaf + 14);  // record of the first entry
  uint32_t freed = at32(idx, kb::H_FREE);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>& d, std::vector<uint8_t>& i)> apply;
    kb::CheckFileDef def;
    const char* message;
  } cases[] = {
      {"index key byte", [&](auto&, auto& i) { i[leaf + 14 + 4 + 9] ^= 1; }, def, "differs from the key of its record"},
      {"record key byte", [&](auto& d, auto&) { d[rec + 9] ^= 1; }, def, "differs from the key of its record"},
      {"record without entry", [&](auto&, auto& i) { i[leaf + 14] = 0; }, def, "has no entry in index 0"},
      {"index file missing", [&](auto&, auto& i) { i.clear(); }, def, "index file missing"},
      {"released node with a key count", [&](auto&, auto& i) { i[freed + kb::N_COUNT] = 1; }, def,
       "free node with a non-zero"},
      {"record length", [&](auto&, auto&) {}, {21, 0, false, 0, def.indexes}, "record length 20, defined 21"},
      {"index extent", [&](auto&, auto&) {}, {20, 0, false, 512, def.indexes}, "extent 0, defined 512"},
      {"key length", [&](auto&, auto&) {}, {20, 0, false, 0, {{11, 0, false, false, 0, {{0, 11, 0}}}}},
       "key length, type or duplicates not as defined"},
      {"index count", [&](auto&, auto&) {}, {20, 0, false, 0, {def.indexes[0], def.indexes[0]}}, "holds 1 indexes, defined 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = dat, i = idx;
    c.apply(d, i);
    write_bytes("C.dat", d);
    std::filesystem::remove(path("C.idx"));
    if (!i.empty()) write_bytes("C.idx", i);
    kb::CheckReport r = kb::check_files(base, &c.def);
    EXPECT_NE(r.text().find(c.message), std::string::npos) << r.text();
  }
}

}  // namespace
