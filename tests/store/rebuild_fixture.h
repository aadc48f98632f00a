// Shared pieces of the rebuild tests: file definitions shaped like the mail
// base's (a variable-length message file with four unique indexes, a
// fixed-length file with a duplicates index), record builders, a console
// that captures the rebuild's messages, and a check that every expected
// record is found through every index.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "store/rebuild.h"

namespace rbt {

// Message header layout of the mail base's MAIL file (fixed part 255 bytes).
inline constexpr unsigned kMsgHeader = 255;
inline constexpr unsigned kConfAt = 0, kNumberAt = 2, kToAt = 6, kFromAt = 52, kSubjAt = 98,
                          kSkConfAt = 151, kDupAt = 222, kBbsAt = 244;

inline const IsamKeySegment kMsgSegs[4][5] = {
    {{kBbsAt, 8, 2}, {kSkConfAt, 2, 1}, {kConfAt, 2, 1}, {kNumberAt, 4, 1}, {kDupAt, 2, 1}},
    {{kBbsAt, 8, 2}, {kSkConfAt, 2, 1}, {kToAt, 25, 2}, {kNumberAt, 4, 1}, {kDupAt, 2, 1}},
    {{kBbsAt, 8, 2}, {kSkConfAt, 2, 1}, {kFromAt, 25, 2}, {kNumberAt, 4, 1}, {kDupAt, 2, 1}},
    {{kBbsAt, 8, 2}, {kSkConfAt, 2, 1}, {kSubjAt, 25, 2}, {kNumberAt, 4, 1}, {kDupAt, 2, 1}},
};
inline const IsamIndexDef kMsgIndexes[4] = {
    {18, 0, 0, 0, 0, 5, kMsgSegs[0], "Msg_nbr"},
    {41, 0, 0, 1, 32, 5, kMsgSegs[1], "To"},
    {41, 0, 0, 1, 32, 5, kMsgSegs[2], "From"},
    {41, 0, 0, 1, 32, 5, kMsgSegs[3], "Subject"},
};

// MAIL-shaped definition for the file base name given (kept in `name`).
struct MailDef {
  std::string name;
  IsamFileDef def;
  explicit MailDef(std::string base) : name(std::move(base)) {
    def = IsamFileDef{name.c_str(), -1, kMsgHeader, 8192, 5, 4, 4096, 1, kMsgIndexes, nullptr, nullptr, -1};
  }
};

// A message: conference and number make the unique key; `version` is
// written into the subject and the text so that rewrites can be told apart;
// the text length varies so that rewrites move records.
inline std::vector<uint8_t> message(unsigned number, unsigned version, unsigned textLength,
                                    const char* bbs = "TESTBBS") {
  std::vector<uint8_t> r(kMsgHeader + textLength, 0);
  std::memcpy(r.data() + kBbsAt, bbs, std::min<size_t>(8, std::strlen(bbs)));
  util::put16(r.data() + kSkConfAt, 3);
  util::put16(r.data() + kConfAt, 7);
  util::put32(r.data() + kNumberAt, number);
  std::string to = "To " + std::to_string(number % 17), from = "From " + std::to_string(number % 5);
  std::string subj = "Subject " + std::to_string(number) + " v" + std::to_string(version);
  std::memcpy(r.data() + kToAt, to.data(), to.size());
  std::memcpy(r.data() + kFromAt, from.data(), from.size());
  std::memcpy(r.data() + kSubjAt, subj.data(), subj.size());
  for (unsigned i = 0; i < textLength; ++i) r[kMsgHeader + i] = static_cast<uint8_t>('a' + (number + version + i) % 26);
  return r;
}

inline unsigned message_number(const uint8_t* rec) { return util::get32(rec + kNumberAt); }

// Fixed-length file of 59-byte records: index 0 unique on (name, number),
// index 1 with duplicates on the name only.
inline constexpr unsigned kFixedLen = 59;
inline const IsamKeySegment kFixedSegs0[2] = {{0, 8, 0}, {11, 2, 1}};
inline const IsamKeySegment kFixedSegs1[1] = {{0, 8, 2}};
inline const IsamIndexDef kFixedIndexes[2] = {
    {10, 0, 0, 0, 0, 2, kFixedSegs0, "Number"},
    {12, 0, 1, 0, 0, 1, kFixedSegs1, "Name"},
};
struct FixedDef {
  std::string name;
  IsamFileDef def;
  explicit FixedDef(std::string base, uint16_t extent = 8192) : name(std::move(base)) {
    def = IsamFileDef{name.c_str(), -1, kFixedLen, extent, 1, 2, 4096, 1, kFixedIndexes, nullptr, nullptr, -1};
  }
};
inline std::vector<uint8_t> fixed_record(const char* name, unsigned number) {
  std::vector<uint8_t> r(kFixedLen, 0);
  std::memcpy(r.data(), name, std::min<size_t>(8, std::strlen(name)));
  util::put16(r.data() + 11, static_cast<uint16_t>(number));
  for (unsigned i = 13; i < kFixedLen; ++i) r[i] = static_cast<uint8_t>(number + i);
  return r;
}

// Base class of the rebuild tests: captures the rebuild's console.
class RebuildTest : public StoreTest {
 protected:
  std::string out;   // everything the rebuild printed
  int waits = 0;     // RETURN prompts answered
  kb::RebuildConsole saved;

  void SetUp() override {
    StoreTest::SetUp();
    saved = kb::set_rebuild_console({[this](const std::string& s) { out += s; }, [this] { ++waits; }});
  }
  void TearDown() override {
    kb::set_rebuild_console(saved);
    StoreTest::TearDown();
  }

  // Creates the pair, adds the records and closes it cleanly.
  void create_var(IsamFileDef* def, const std::vector<std::vector<uint8_t>>& records) {
    ASSERT_EQ(CREIFIL(def), 0) << isam_err;
    int d = def->assignedFileNumber;
    for (auto r : records) ASSERT_EQ(ADDVREC(d, r.data(), static_cast<unsigned>(r.size())), 0) << isam_err;
    ASSERT_EQ(CLIFIL(def), 0);
  }
  void create_fixed(IsamFileDef* def, const std::vector<std::vector<uint8_t>>& records) {
    ASSERT_EQ(CREIFIL(def), 0) << isam_err;
    int d = def->assignedFileNumber;
    for (auto r : records) ASSERT_EQ(ADDREC(d, r.data()), 0) << isam_err;
    ASSERT_EQ(CLIFIL(def), 0);
  }

  // Opens the pair and checks that exactly the expected records (whole
  // contents) are found through every index, and that each index holds
  // exactly as many entries as there are records.
  void expect_records(IsamFileDef* def, const std::vector<std::vector<uint8_t>>& expected) {
    ASSERT_EQ(OPNIFIL(def), 0) << isam_err;
    int d = def->assignedFileNumber;
    bool var = (def->dataMode & KB_MODE_VARLEN) != 0;
    for (unsigned i = 0; i < def->indexCount; ++i) {
      int k = d + 1 + static_cast<int>(i);
      for (const auto& rec : expected) {
        uint8_t key[80];
        ASSERT_GT(frmkey(k, rec.data(), key, 0), 0);
        std::vector<uint8_t> buf(std::max<size_t>(rec.size(), 70000), 0);
        // Duplicates indexes: the key carries a position; search from 0.
        if (def->indexes[i].duplicates) {
          std::vector<uint8_t> found(80);
          uint32_t pos = GTEKEY(k, key, found.data());
          ASSERT_NE(pos, 0u) << "index " << i;
          ASSERT_EQ(EQLREC(k, found.data(), buf.data()), 0) << "index " << i;
        } else {
          ASSERT_EQ(EQLREC(k, key, buf.data()), 0) << "index " << i << " record " << message_number(rec.data());
        }
        if (var) {
          ASSERT_EQ(GETVLEN(d), rec.size());
          ASSERT_EQ(REDVREC(d, buf.data(), static_cast<unsigned>(buf.size())), 0);
        }
        if (!def->indexes[i].duplicates) {
          ASSERT_EQ(0, std::memcmp(buf.data(), rec.data(), rec.size())) << "index " << i;
        }
      }
      uint8_t found[80];
      size_t entries = 0;
      for (uint32_t p = FRSKEY(k, found); p; p = NXTKEY(k, found)) ++entries;
      EXPECT_EQ(entries, expected.size()) << "index " << i;
    }
    ASSERT_EQ(CLIFIL(def), 0);
  }
};

}  // namespace rbt
