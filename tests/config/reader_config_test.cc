// CONFIG.SK2: the defaults at their offsets, the home directory lookup, a
// read/write round trip in a scratch home, and byte surgery on a stored file
// for every check of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <cstring>
#include <string>

#include "config/reader_config.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "support/scratch_dir.h"
#include "util/bytes.h"
#include "util/crc16.h"
#include "util/errors.h"

namespace {

// A scratch home directory named by SKIMBT (SKMBT unset), which is also the
// current directory until a test changes it.
class ConfigHome : public testing::Test {
 protected:
  // Stores the old directory and both variables before changing either, because TearDown restores
  // exactly what was saved here. A failing ASSERT stops the set-up at that point, and googletest
  // then skips the test body but still runs TearDown.
  void SetUp() override {
    ASSERT_EQ(0, platform::current_directory(&saved_cwd_));
    // The trailing separator is part of home_: the tests append names by plain concatenation, so
    // home_ + "A" has to give a path inside the scratch directory.
    home_ = scratch_.path() + "/";
    save_env("SKIMBT");
    save_env("SKMBT");
    setenv("SKIMBT", home_.c_str(), 1);
    unsetenv("SKMBT");
    // The defaults come from the current directory; the test program's own
    // may be too deep for the 33-byte directory fields.
    ASSERT_EQ(0, platform::change_directory(home_));
    // Several tests compare SK2_errno after a call, so an error left by an earlier test must not
    // show through.
    SK2_errno = 0;
  }
  void TearDown() override {
    platform::change_directory(saved_cwd_);
    for (auto& [name, value] : saved_env_) {
      // value.first tells a variable that was unset from one that was set to an empty string. The
      // first must be removed again, not set to "".
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    SK2_errno = 0;
  }
  void save_env(const char* name) {
    // getenv returns a pointer into the environment, which a later setenv may change. The value is
    // therefore copied into a string, and null is stored as false with an empty text.
    const char* v = std::getenv(name);
    saved_env_[name] = {v != nullptr, v ? v : ""};
  }
  std::string config_path() const { return home_ + "CONFIG.SK2"; }
  std::string read_config_bytes() {
    std::string data;
    EXPECT_EQ(0, platform::read_file(config_path(), &data));
    return data;
  }
  void write_config_bytes(const std::string& data) {
    // An ASSERT inside a helper returns from the helper only, so the calling test runs on after a
    // failed write, though it is still marked as failed.
    ASSERT_EQ(0, platform::write_file_atomic(config_path(), data.data(), data.size()));
  }
  // A valid stored file made from the defaults.
  std::string valid_file() {
    // Passing false lets the read succeed without a file and fill the record with defaults. Those
    // take their directories from the current directory, so a caller has to stand in one short
    // enough for the 33-byte fields.
    Reader_Vars rv;
    EXPECT_EQ(0, Read_ReaderConfig(rv, false));
    EXPECT_EQ(0, Write_ReaderConfig(rv));
    // The bytes come back from the disk and not from rv, so the tests work on what the writer
    // really stored, its CRC included.
    return read_config_bytes();
  }
  // Recomputes the CRC over bytes 0 to 10021 with start value 0 and stores it in the last two
  // bytes, 10022 and 10023. Without this an edited file fails as corrupt before the check that the
  // test is aimed at can show its own result.
  static void fix_crc(std::string& data) {
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    util::put16(p + 10022, crc16_long(p, 10022, 0));
  }

  // The members are destroyed after TearDown, so the process has already left the scratch
  // directory when this object goes.
  testing_support::Scratch_Dir scratch_{"cfgtest"};
  std::string saved_cwd_;
  std::string home_;
  // Variable name to a pair of "was set" and the old value.
  std::map<std::string, std::pair<bool, std::string>> saved_env_;
};

// The offset tests look at the raw memory of the record, so they pin the layout as well as the
// values: a field that moves fails even if its default is right.
const uint8_t* bytes(const Reader_Vars& rv) { return reinterpret_cast<const uint8_t*>(&rv); }
// Reads up to the first zero byte, so a comparison also proves that the text ends where it should
// and does not run into the next field.
std::string text_at(const Reader_Vars& rv, size_t off) { return reinterpret_cast<const char*>(bytes(rv) + off); }

TEST_F(ConfigHome, DefaultsAtTheirOffsets) {
  ASSERT_EQ(0, platform::change_directory(home_));
  Reader_Vars rv;
  // Starts from zeros so that bytes Cheat_Config leaves alone have a known value. An expected 0 or
  // empty text below therefore holds both for a field that is set to zero and for one that is not
  // touched.
  std::memset(&rv, 0, sizeof rv);
  EXPECT_TRUE(Cheat_Config(rv));

  // Sums in the offsets walk arrays: base + index * entry size + place in the entry. For example
  // 2390 + 50 * 66 + 31 = 5721 is the text at byte 31 of entry 50 in a table of 66-byte entries.
  // Entry 71 is the last one, as 2390 + 72 * 66 = 7142 is where the next field starts. The
  // directory at 643 is expected without its trailing separator, unlike the others.
  struct Text {
    size_t off;
    std::string want;
  } texts[] = {
      {2, ""},                   {38, "!arc a"},
      {71, "!arc x"},            {170, ""},
      {236, "!zip -jq"},         {269, "!unzip -ojqq"},
      {302, ""},                 {370, "!arj a -e -y"},
      {403, "!arj e -y"},        {436, home_},
      {469, home_},              {502, home_ + "WORK/"},
      {535, home_},              {568, home_},
      {610, home_},              {643, home_.substr(0, home_.size() - 1)},
      {723, home_},              {756, ""},
      {809, "QW?"},              {809 + 12, "XRS"},
      {889, "!REPMAKE"},         {889 + 14 * 2, "!SVCMAKE"},
      {1169, "!PKTLOAD"},        {1169 + 14 * 3, "!RLYLOAD"},
      {1461, "*.*"},             {1855, "REPLY"},
      {1868, "$"},               {1870, "ORIGINAL"},
      {1883, "&"},               {1887, "Qedit"},
      {1887 + 13, "E"},          {1887 + 26, "TED"},
      {1887 + 39, ""},           {1952, "Q $"},
      {1952 + 73, "E $ &"},      {1952 + 146, "TED $ &"},
      {2390 + 50 * 66, "Edit a file             ALT-E "},
      {2390 + 50 * 66 + 31, "!E"},
      {2390 + 57 * 66 + 31, "!PIK LIST *.*"},
      {2390 + 62 * 66, "Qmodem                  ALT-Q "},
      {2390 + 64 * 66 + 31, "!SD"},
      {2390 + 0 * 66 + 64, "Y"}, {2390 + 71 * 66 + 64, "Y"},
      {2390 + 1 * 66, ""},       {7142, "Going where no reader has ever gone before!"},
      {7142 + 61, ""},           {9590, ":"},
      {9592, "/"},               {9618, "This is a test alarm message"},
      {9909, "\xAF"},            {9966, ""},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(testing::Message() << "offset " << t.off);
    EXPECT_EQ(t.want, text_at(rv, t.off));
  }

  // Colour and window rows are 34 bytes apart, which is 17 words each, so 1618 + 12 is word 6 of
  // the row at 1618. Labels take three single bytes each: label 17 starts at 1794 + 51 = 1845. A
  // new field belongs in this table with the width it has in the record, or the neighbouring byte
  // is read along with it.
  struct Word {
    size_t off;
    unsigned width;  // 1 or 2 bytes
    unsigned want;
  } words[] = {
      {0, 2, 200},     {368, 2, 0},      {789, 1, 2},     {790, 1, 4},      {791, 1, 6},
      {792, 1, 5},     {793, 1, 0},      {1450, 1, 1},    {1451, 2, 8},     {1455, 2, 40},
      {1459, 2, 300},  {1477, 1, 177},   {1478, 2, 0x7F}, {1480, 2, 0x7F},
      // window table: kind 3 and 4 geometry, default and special colours
      {1482 + 6, 2, 46}, {1516 + 6, 2, 2}, {1550 + 6, 2, 69}, {1584 + 6, 2, 10},
      {1482 + 8, 2, 38}, {1584 + 28, 2, 15}, {1618, 2, 0x1F}, {1652, 2, 0x1F},
      {1686, 2, 0x19},  {1652 + 10, 2, 0x1B}, {1618 + 12, 2, 0x0F}, {1686 + 12, 2, 0x0B},
      {1652 + 20, 2, 0x20}, {1686 + 26, 2, 0x5D}, {1618 + 32, 2, 0x4F}, {1686 + 32, 2, 0x4C},
      {1720, 2, 0x47}, {1722, 2, 0x4F}, {1724, 2, 0x48}, {1726, 2, 0x4C}, {1728, 2, 0x7F},
      {1730, 2, 0x7F}, {1732, 2, 0x5B}, {1734, 2, 0x70}, {1736, 2, 0x3F},
      {1738, 2, 10},   {1740, 2, 13},   {1742, 2, 12},   {1744, 2, 14},
      {1746, 2, 0x13}, {1748, 2, 0x5F}, {1750, 2, 0x30}, {1746 + 2 * 10, 2, 0x3F},
      {1746 + 2 * 11, 2, 0xCF}, {1746 + 2 * 12, 2, 0xCF}, {1746 + 2 * 19, 2, 0x1E},
      {1746 + 2 * 20, 2, 0x1A}, {1746 + 2 * 22, 2, 0x1F}, {1746 + 2 * 23, 2, 0x3F},
      // labels 0, 3 and 17 (row, col, field)
      {1794, 1, 2}, {1795, 1, 54}, {1796, 1, 54}, {1794 + 9, 1, 0}, {1794 + 10, 1, 42},
      {1794 + 11, 1, 47}, {1794 + 51, 1, 3}, {1794 + 52, 1, 62}, {1794 + 53, 1, 62},
      {1848, 1, 223},  {1885, 1, 3},    {1886, 1, 0},    {9582, 2, 1},    {9584, 2, 0},
      {9586, 1, 205},  {9587, 1, 196},  {9612, 2, 0},    {9614, 2, 25},   {9616, 1, 19},
      {9617, 1, 30},   {9699, 2, 182},
      // sounds per event
      {9701, 1, 3}, {9702, 1, 4}, {9703, 1, 0}, {9705, 1, 7}, {9712, 1, 8}, {9713, 1, 10},
      {9714, 1, 9}, {9715, 1, 9}, {9716, 1, 0},
      {9901, 1, 0},    {9903, 2, 0xFFFF}, {9905, 2, 3},   {9907, 2, 1},
      // palette
      {9911, 2, 0}, {9911 + 12, 2, 20}, {9911 + 14, 2, 7}, {9911 + 16, 2, 56}, {9911 + 30, 2, 63},
      // bit-field bytes, from the defaults of each bit
      {9943, 1, 0x67}, {9944, 1, 0xD7}, {9945, 1, 0xCC}, {9946, 1, 0x42}, {9947, 1, 0x36},
      {9948, 2, 5},    {9950, 2, 12},   {9952, 1, 0x0E}, {9964, 1, 0x11}, {9965, 1, 0},
      {9999, 2, 0},    {10021, 1, 1},
  };
  for (const Word& w : words) {
    SCOPED_TRACE(testing::Message() << "offset " << w.off);
    // Some two-byte fields start at odd offsets, such as 1451 and 1455, so they are fetched from a
    // byte pointer with util::get16 and not through a uint16_t pointer, which would need
    // alignment.
    unsigned got = w.width == 1 ? bytes(rv)[w.off] : util::get16(bytes(rv) + w.off);
    EXPECT_EQ(w.want, got);
  }
}

// The expected values are whole bytes, not just the getter results, so a setter that disturbs a
// neighbouring bit is noticed.
TEST(ReaderVars, FlagAccessorsTouchOnlyTheirBits) {
  Reader_Vars rv;
  std::memset(&rv, 0, sizeof rv);
  rv.Switches5 = 0x01;  // the unnamed bit of the byte stays
  // The field is the top two bits: 3 << 6 = 0xC0, and with the unnamed bit 0 that makes 0xC1.
  rv.set_ReadMethod(3);
  EXPECT_EQ(0xC1, rv.Switches5);
  // Going from 3 to 1 has to clear bit 7 as well as keep bit 6, giving 0x40 + 0x01 = 0x41. A
  // setter that only ORs the new value in would leave 0xC1.
  rv.set_ReadMethod(1);
  EXPECT_EQ(0x41, rv.Switches5);
  // Sysop is bit 3, so the byte goes from 0x41 to 0x49 and the read method stays at 1.
  rv.set_Sysop(true);
  EXPECT_TRUE(rv.Sysop());
  EXPECT_EQ(0x49, rv.Switches5);
  // Six bits starting at bit 2: 0x3F << 2 = 0xFC, with the two low bits left at zero.
  rv.set_Save2(0x3F);
  EXPECT_EQ(0xFC, rv.Switches8);
  // 7 & 3 = 3, stored in bits 4 and 5 as 0x30. Without the mask the third bit would spill into bit
  // 6.
  rv.set_Overlay(7);  // wider than the field: cut to its two bits
  EXPECT_EQ(3u, rv.Overlay());
  EXPECT_EQ(0x30, rv.Switches2);
  rv.set_LogFile(true);
  rv.set_LogFile(false);
  EXPECT_EQ(0, rv.Switches3);
}

TEST_F(ConfigHome, MissingFileGivesDefaultsAndWriteLeavesAValidFile) {
  // The current directory is deliberately not the home here, so the test can tell which of the two
  // each default comes from.
  ASSERT_EQ(0, platform::change_directory("/tmp"));
  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, false));
  EXPECT_EQ(home_, config::text(rv.SK_Directory));
  EXPECT_EQ("/tmp", config::text(rv.Directory));
  EXPECT_EQ("/tmp/WORK/", config::text(rv.Work_Directory));  // defaults come from the current directory
  // Reading with defaults must not create the file; only the write below does.
  EXPECT_FALSE(platform::file_exists(config_path()));

  ASSERT_EQ(0, Write_ReaderConfig(rv));
  std::string data = read_config_bytes();
  ASSERT_EQ(kReaderVarsSize, data.size());
  auto* p = reinterpret_cast<const uint8_t*>(data.data());
  // The stored CRC has to match one computed afresh over everything before it.
  EXPECT_EQ(crc16_long(p, 10022, 0), util::get16(p + 10022));

  Reader_Vars again;
  // must_exist is true now, so the record can only come from the file and not from a second round
  // of defaults.
  ASSERT_EQ(0, Read_ReaderConfig(again, true));
  // Compares the whole record, its CRC field included, so the write must also leave the stored CRC
  // in rv.
  EXPECT_EQ(0, std::memcmp(&rv, &again, sizeof rv));
}

TEST_F(ConfigHome, HomeDirectoryLookup) {
  std::string other = home_ + "other";
  ASSERT_EQ(0, platform::make_directory(other));
  // A null pointer means that the variable is unset. The directories A and B are not created, so
  // the lookup must go by the names alone and may not depend on the directory being there.
  struct Case {
    const char* skimbt;
    const char* skmbt;
    std::string want;
  } cases[] = {
      {"A", "B", home_ + "A/"},   // SKIMBT wins
      {nullptr, "B", home_ + "B/"},
      {nullptr, nullptr, other + "/"},  // the current directory
      {"A///", nullptr, home_ + "A/"},  // exactly one trailing separator
  };
  // Only the third case falls back to the current directory; "other" differs from home_ so that
  // this result cannot be mistaken for the scratch home.
  ASSERT_EQ(0, platform::change_directory(other));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    if (c.skimbt) setenv("SKIMBT", (home_ + c.skimbt).c_str(), 1);
    else unsetenv("SKIMBT");
    if (c.skmbt) setenv("SKMBT", (home_ + c.skmbt).c_str(), 1);
    else unsetenv("SKMBT");
    Reader_Vars rv;
    ASSERT_EQ(0, Read_ReaderConfig(rv, false));
    EXPECT_EQ(c.want, config::text(rv.SK_Directory));
  }
}

// 33-byte directory fields: a directory too long for its field is stored
// relative to the home directory and resolved when read; one that does not
// fit even so is refused, never cut, with a message naming the field.
TEST_F(ConfigHome, LongDirectoriesAreStoredRelativeToTheHome) {
  // At least one 'd' is needed below, and 59 - home_.size() is unsigned and would wrap round to a
  // huge length if the scratch path were longer. A home of 20 characters, for instance, gets 39
  // letters and a separator: 20 + 39 + 1 = 60.
  ASSERT_LT(home_.size(), 59u);
  const std::string deep = home_ + std::string(59 - home_.size(), 'd') + "/";
  ASSERT_EQ(60u, deep.size());
  ASSERT_EQ(0, platform::make_directory(deep));
  // Home and current directory are both the deep one, so the defaults lie at or below the home and
  // each has a short relative form.
  setenv("SKIMBT", deep.c_str(), 1);
  ASSERT_EQ(0, platform::change_directory(deep));
  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, false));
  EXPECT_EQ(deep, Home_Directory());
  // Each row holds the raw text of the field and the path it stands for. Code that needs a usable
  // path has to go through config::directory, as config::text returns the short stored form.
  const struct {
    const char* name;
    std::string stored;
    std::string resolved;
  } fields[] = {
      {"SK_Directory", config::text(rv.SK_Directory), config::directory(rv.SK_Directory)},
      {"Work_Directory", config::text(rv.Work_Directory), config::directory(rv.Work_Directory)},
      {"Download_Directory", config::text(rv.Download_Directory), config::directory(rv.Download_Directory)},
      {"Temp_Directory", config::text(rv.Temp_Directory), config::directory(rv.Temp_Directory)},
  };
  // "./" stands for the home itself and "WORK/" for a directory below it; both resolve to a path
  // with its trailing separator.
  const std::pair<std::string, std::string> want[] = {
      {"./", deep}, {"WORK/", deep + "WORK/"}, {"./", deep}, {"./", deep}};
  for (size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(want[i].first, fields[i].stored);
    EXPECT_EQ(want[i].second, fields[i].resolved);
  }
  // This field is stored without the trailing separator, 59 characters in all, so it needs no
  // relative form.
  EXPECT_EQ(deep.substr(0, deep.size() - 1), config::directory(rv.Directory));  // 80 bytes: whole

  // The file keeps its format and is found and read back from the long home.
  ASSERT_EQ(0, Write_ReaderConfig(rv));
  EXPECT_TRUE(platform::file_exists(deep + "CONFIG.SK2"));
  Reader_Vars again;
  ASSERT_EQ(0, Read_ReaderConfig(again, true));
  // The record read back holds the relative forms unchanged; resolving a directory does not write
  // the long path into the record.
  EXPECT_EQ(0, std::memcmp(&rv, &again, sizeof rv));
  EXPECT_EQ(deep + "WORK/", config::directory(again.Work_Directory));
  // Absolute directories stay as stored.
  ASSERT_TRUE(config::set_text(again.OldMail_Directory, "/old/"));
  EXPECT_EQ("/old/", config::directory(again.OldMail_Directory));
}

TEST_F(ConfigHome, DirectoriesThatCannotFitAreRefusedNotCut) {
  // A 33-byte field holds 32 characters and the final zero. In the first case the current
  // directory is not below the home, so no relative form exists, and the full path has more than
  // 40 characters. In the second the relative path is 30 + 1 = 31 characters and still fits, but
  // with "WORK/" added it has 36, so Work_Directory is the field that is refused.
  struct Case {
    const char* what;
    std::string home, cwd;
    const char* field;  // named by the message
  } cases[] = {
      // The defaults come from a current directory outside the home.
      {"outside the home", home_ + "h/", home_ + std::string(40, 'c') + "/", "Download_Directory"},
      // Below the home, but still too long relative to it.
      {"too deep below the home", home_, home_ + std::string(30, 'w') + "/", "Work_Directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // home_ exists already as the scratch directory, so only a different home has to be made.
    if (c.home != home_) {
      ASSERT_EQ(0, platform::make_directory(c.home));
    }
    ASSERT_EQ(0, platform::make_directory(c.cwd));
    setenv("SKIMBT", c.home.c_str(), 1);
    ASSERT_EQ(0, platform::change_directory(c.cwd));
    Reader_Vars rv;
    SK2_errno = 0;
    EXPECT_EQ(-1, Read_ReaderConfig(rv, false));
    EXPECT_EQ(kErrPathNotFound, SK2_errno);
    const std::string& problem = ReaderConfig_Problem();
    // Both the field name and the limit must be in the text, since the error code alone does not
    // say which directory is too long.
    EXPECT_NE(problem.find(c.field), std::string::npos) << problem;
    EXPECT_NE(problem.find("32 characters"), std::string::npos) << problem;
  }
  // With a stored file the defaults do not matter.
  setenv("SKIMBT", home_.c_str(), 1);
  // The file is made from the short home, where the defaults fit; the result of valid_file is
  // dropped because only the file on disk matters. The read then runs in the directory that was
  // refused above, and succeeds because it takes the directories from the file.
  platform::change_directory(home_);
  valid_file();
  platform::change_directory(cases[1].cwd);
  Reader_Vars rv;
  EXPECT_EQ(0, Read_ReaderConfig(rv, true));
}

TEST_F(ConfigHome, ByteSurgery) {
  ASSERT_EQ(0, platform::change_directory(home_));
  const std::string good = valid_file();
  ASSERT_EQ(kReaderVarsSize, good.size());

  // Byte 10021 is the last one under the CRC, and 10022 and 10023 are the CRC itself. The version
  // cases repair the CRC so that only the version is wrong; the second sets the high byte, turning
  // 200 (0xC8) into 0x1C8, which a check of the low byte alone would accept. Extra bytes after the
  // record are no error.
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    bool must_exist;
    int rc;
    int err;
  } cases[] = {
      {"unchanged", [](std::string&) {}, true, 0, 0},
      {"byte 100 flipped", [](std::string& d) { d[100] ^= 1; }, true, -1, kErrConfigCorrupt},
      {"last covered byte flipped", [](std::string& d) { d[10021] ^= 0x80; }, true, -1, kErrConfigCorrupt},
      {"CRC flipped", [](std::string& d) { d[10023] ^= 1; }, true, -1, kErrConfigCorrupt},
      {"version 201", [](std::string& d) { d[0] = static_cast<char>(201); fix_crc(d); }, true, -1, kErrConfigVersion},
      {"version 0x1C8", [](std::string& d) { d[1] = 1; fix_crc(d); }, true, -1, kErrConfigVersion},
      {"short file", [](std::string& d) { d.resize(5000); }, true, -1, kErrEndOfFile},
      {"one byte short", [](std::string& d) { d.resize(10023); }, true, -1, kErrEndOfFile},
      {"empty file", [](std::string& d) { d.clear(); }, true, -1, kErrEndOfFile},
      {"longer file", [](std::string& d) { d += "tail"; }, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits its own copy of the good file, so the damage of one case does not carry over
    // to the next.
    std::string data = good;
    c.change(data);
    write_config_bytes(data);
    // Cleared each time because the successful cases expect it to be still 0 afterwards.
    SK2_errno = 0;
    Reader_Vars rv;
    EXPECT_EQ(c.rc, Read_ReaderConfig(rv, c.must_exist));
    EXPECT_EQ(c.err, SK2_errno);
  }

  // A file that is not there has its own error, different from the end-of-file error of an empty
  // one.
  platform::remove_file(config_path());
  SK2_errno = 0;
  Reader_Vars rv;
  EXPECT_EQ(-1, Read_ReaderConfig(rv, true));
  EXPECT_EQ(kErrNoConfig, SK2_errno);
}

TEST_F(ConfigHome, RepairsAndForcedLabels) {
  ASSERT_EQ(0, platform::change_directory(home_));
  std::string data = valid_file();
  // The pointer goes into the string's own buffer, so data must not grow or be reassigned while p
  // is in use.
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  util::put16(p + 9950, 0);           // KbaseBuffers
  util::put16(p + 1618 + 2 * 3, 0);   // texts[3]
  util::put16(p + 1652 + 2 * 16, 0);  // titles[16]
  util::put16(p + 1686, 0);           // borders[0]
  // Overwrites the 18 labels, 54 bytes from 1794 to 1847, with 9, which is neither zero nor a
  // default. It then shows which labels the reader replaces and which it keeps.
  for (int label = 0; label < 18; ++label) std::memset(p + 1794 + 3 * label, 9, 3);
  // The 12 bytes are the 11 characters and the zero that ends them; without it the rest of the old
  // path would follow.
  std::memcpy(p + 610, "/elsewhere/\0", 12);  // a stored home replaces the environment's
  fix_crc(data);
  write_config_bytes(data);

  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, true));
  // A zero count becomes 12 and a zero colour becomes 15. These repairs happen on reading and are
  // no error, so the call above still returns 0.
  EXPECT_EQ(12, rv.KbaseBuffers);
  EXPECT_EQ(15, rv.texts[3]);
  EXPECT_EQ(15, rv.titles[16]);
  EXPECT_EQ(15, rv.borders[0]);
  // Only the zero entries are replaced: texts[0] keeps its stored 0x1F next to the repaired
  // texts[3].
  EXPECT_EQ(0x1F, rv.texts[0]);
  EXPECT_EQ("/elsewhere/", config::text(rv.SK_Directory));
  for (int label = 0; label < 18; ++label) {
    SCOPED_TRACE(label);
    bool forced = std::find(std::begin(kForcedLabels), std::end(kForcedLabels), label) != std::end(kForcedLabels);
    // Labels listed in kForcedLabels go back to their defaults whatever the file holds; the others
    // must come through as 9, 9, 9.
    t_pos want = forced ? kDefaultLabels[label] : t_pos{9, 9, 9};
    EXPECT_EQ(want.row, rv.Labels[label].row);
    EXPECT_EQ(want.col, rv.Labels[label].col);
    EXPECT_EQ(want.field, rv.Labels[label].field);
  }
}

TEST_F(ConfigHome, WriteKeepsTheTailOfALongerFileAndEveryUnusedByte) {
  ASSERT_EQ(0, platform::change_directory(home_));
  std::string data = valid_file();
  // Fields these tools never use, and bytes past the record.
  data[1849] = 'x';                  // unnamed bytes
  // The default of this byte is 0x36, so setting bit 0 gives 0x37 and the check after the write
  // cannot pass by chance.
  data[9947] = static_cast<char>(data[9947] | 1);  // unnamed bit
  data[10001] = 'r';                 // Reserved
  fix_crc(data);
  // The length is passed because the text holds a zero byte; without it the string would stop
  // after "TAIL". The tail lies outside the CRC, so it can be added after fix_crc.
  data += std::string("TAIL\0BYTES", 10);
  write_config_bytes(data);

  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, true));
  // One real change, from the default 8 to 20, proves that the write replaced the record and did
  // not simply leave the old file in place.
  rv.MaxBBSes = 20;
  ASSERT_EQ(0, Write_ReaderConfig(rv));
  std::string after = read_config_bytes();
  ASSERT_EQ(data.size(), after.size());
  EXPECT_EQ(data.substr(kReaderVarsSize), after.substr(kReaderVarsSize));
  EXPECT_EQ('x', after[1849]);
  EXPECT_EQ(1, after[9947] & 1);
  EXPECT_EQ('r', after[10001]);
  EXPECT_EQ(20, util::get16(reinterpret_cast<const uint8_t*>(after.data()) + 1451));
  // A last read checks that the CRC was renewed for the changed field.
  Reader_Vars again;
  EXPECT_EQ(0, Read_ReaderConfig(again, true));
}

TEST_F(ConfigHome, WriteFailureSetsTheFileError) {
  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, false));
  // The write goes to the directory named in the record, not to the one in SKIMBT, so pointing the
  // field at a directory that does not exist makes it fail.
  ASSERT_TRUE(config::set_text(rv.SK_Directory, home_ + "missing/"));
  EXPECT_EQ(-1, Write_ReaderConfig(rv));
  EXPECT_EQ(kErrNoSuchFile, SK2_errno);
}

}  // namespace
