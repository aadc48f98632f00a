// The file copy routine, and the bulletins, news file and new-files listing
// kept in the BBS's directory.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "import/bulletins.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace import {
namespace {

namespace fs = std::filesystem;

// A fixed base time, so that older, newer and equal are exact offsets and do not depend on the
// clock.
constexpr std::time_t kT = 1000000000;

// Gives each test its own scratch directory, with helpers that take names relative to it and set
// or read file times.
class CopyTest : public ::testing::Test {
 protected:
  // The time is set after the text, since writing would replace it. A failed assertion here leaves
  // just this helper, and the calling test goes on.
  void Write(const std::string& name, const std::string& text, std::time_t when) {
    ASSERT_TRUE(scratch_.write(name, text));
    ASSERT_EQ(platform::set_file_time(Path(name), when), 0);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // The read status is not checked, so a test that must tell a missing file from an empty one has
  // to check existence as well.
  std::string Text(const std::string& name) const {
    std::string data;
    platform::read_file(Path(name), &data);
    return data;
  }
  std::time_t Time(const std::string& name) const {
    std::time_t t = 0;
    platform::file_mtime(Path(name), &t);
    return t;
  }
  // Lists one level, subdirectories included. A missing directory throws, so a test that expects
  // an empty "BBS" also relies on the directory having been created.
  std::set<std::string> Files(const std::string& dir = "") const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(Path(dir))) out.insert(e.path().filename());
    return out;
  }
  testing_support::Scratch_Dir scratch_{"copytest"};
  // Refers to the path held by scratch_, which therefore has to be declared first.
  const std::string& root_ = scratch_.path();
};

TEST_F(CopyTest, Results) {
  struct Case {
    const char* what;
    std::string source;     // "" with source_time 0: no source file
    std::time_t source_time;
    const char* target;     // existing target text, nullptr for none
    std::time_t target_time;
    int overwrite;
    int result;
    const char* target_after;  // nullptr: no target afterwards
  };
  // These must outlive the table, whose rows point into their text.
  const std::string big1(40000, 'a'), big2(100000, 'b');
  const Case cases[] = {
      {"new target", "news", kT, nullptr, 0, 1, kCopyDone, "news"},
      {"new target, keep mode", "news", kT, nullptr, 0, 0, kCopyDone, "news"},
      {"older target replaced", "news", kT, "old", kT - 2, 1, kCopyDone, "news"},
      {"newer target kept", "news", kT, "old", kT + 2, 1, kCopyTargetKept, "old"},
      {"same time kept", "news", kT, "old", kT, 1, kCopyTargetKept, "old"},
      {"keep mode keeps an older target", "news", kT, "old", kT - 100, 0, kCopyTargetKept, "old"},
      {"no source", "", 0, nullptr, 0, 1, kCopyNotFound, nullptr},
      {"no source, target kept", "", 0, "old", kT - 100, 1, kCopyNotFound, "old"},
      {"empty source", "", kT, nullptr, 0, 1, kCopyNoBuffer, ""},
      {"40,000 bytes", big1, kT, nullptr, 0, 1, kCopyDone, big1.c_str()},
      {"100,000 bytes over an older copy", big2, kT, "old", kT - 2, 1, kCopyDone, big2.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.clear();
    // An empty text with a time writes an empty file, and an empty text with time 0 writes none.
    // That separates kCopyNoBuffer, which leaves an empty target, from kCopyNotFound, which
    // creates nothing.
    if (!c.source.empty() || c.source_time != 0) Write("SRC", c.source, c.source_time);
    if (c.target) Write("DST", c.target, c.target_time);
    EXPECT_EQ(CopyFile(Path("SRC"), Path("DST"), c.overwrite), c.result);
    if (c.target_after == nullptr) {
      EXPECT_FALSE(fs::exists(Path("DST")));
    } else {
      EXPECT_EQ(Text("DST"), c.target_after);
    }
    if (c.result == kCopyDone) {
      // A finished copy carries the source's time. Without that, a second copy of the same file
      // could not be recognized as no newer than the target.
      EXPECT_EQ(Time("DST"), c.source_time);
    }
    // Nothing but the two files is left behind.
    std::set<std::string> files = Files();
    files.erase("SRC");
    files.erase("DST");
    // Catches any working file the copy might leave beside the target, on failure as well as
    // success.
    EXPECT_EQ(files, std::set<std::string>{});
  }
}

// The copy does not create a missing parent directory, and it does not replace a directory that
// has the target's name. The final listing shows that neither attempt left anything behind.
TEST_F(CopyTest, TargetThatCannotBeWritten) {
  Write("SRC", "text", kT);
  EXPECT_EQ(CopyFile(Path("SRC"), Path("missing/DST"), 1), kCopyTargetUnwritable);
  // A directory in the target's place stays what it is.
  fs::create_directory(Path("DIR"));
  EXPECT_EQ(CopyFile(Path("SRC"), Path("DIR"), 1), kCopyTargetUnwritable);
  EXPECT_TRUE(fs::is_directory(Path("DIR")));
  EXPECT_EQ(Files(), (std::set<std::string>{"SRC", "DIR"}));
}

// A name from a packet must be a plain file name: separators of either kind, drive colons, "..",
// control characters and the empty name are refused, while blanks and single dots pass.
TEST(PacketNames, SafeNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"NEWS.TXT", true},     {"blt-0.1", true},    {"A B", true},       {"", false},
      {"../x", false},        {"/etc/x", false},    {"..\\x", false},    {"C:NEWS", false},
      {"..", false},          {"BLT-..", false},    {"A\x01" "B", false}, {"A\x7F", false},
      {"sub/NEWS.TXT", false}, {"NEWS\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Safe_Packet_Name(c.name), c.safe);
  }
  // Dots turn into dashes, letters into capitals, and .BLT is added, so "blt-3.a.b" becomes
  // "BLT-3-A-B.BLT".
  EXPECT_EQ(Bulletin_Target_Name("BLT-0.1"), "BLT-0-1.BLT");
  EXPECT_EQ(Bulletin_Target_Name("BLT-12"), "BLT-12.BLT");
  EXPECT_EQ(Bulletin_Target_Name("blt-3.a.b"), "BLT-3-A-B.BLT");
}

class BulletinsTest : public CopyTest {
 protected:
  // Just the work directory is made here; the BBS directory is left to Copy_Bulletins.
  void SetUp() override {
    fs::create_directory(Path("WORK"));
  }
  BBS_Config Copy(const std::string& news) {
    // A cleared record for each call, so the flags tell what that call copied and nothing from
    // before.
    BBS_Config bbs{};
    Copy_Bulletins(Path("WORK/"), Path("BBS/"), news, &bbs);
    return bbs;
  }
};

TEST_F(BulletinsTest, CopiesAndFlags) {
  Write("WORK/BLT-0.1", "bulletin 0.1", kT);
  Write("WORK/blt-12", "bulletin 12", kT);
  // Starts with a B but not with "BLT-", so it must not appear among the copies.
  Write("WORK/BULLETIN.TXT", "not a bulletin", kT);
  Write("WORK/news.txt", "news", kT);
  Write("WORK/NewFiles.Dat", "A.ZIP 10 1-1-94 x\r\n", kT);
  // The name is padded and in capitals while the file is "news.txt", so blanks are trimmed and
  // case is ignored.
  BBS_Config b = Copy("  NEWS.TXT  ");
  EXPECT_TRUE(b.NewBulletins());
  EXPECT_TRUE(b.NewNews());
  EXPECT_TRUE(b.NewFiles());
  EXPECT_EQ(Files("BBS"), (std::set<std::string>{"BLT-0-1.BLT", "BLT-12.BLT", "NEWS.SK2", "NEWFILES.LST"}));
  EXPECT_EQ(Text("BBS/BLT-0-1.BLT"), "bulletin 0.1");
  EXPECT_EQ(Text("BBS/NEWS.SK2"), "news");
  EXPECT_EQ(Time("BBS/NEWS.SK2"), kT);

  // The same packet again: every stored copy is as new, nothing is copied.
  b = Copy("NEWS.TXT");
  // The stored copies carry the packet files' times, and an equal time keeps the target, so no
  // flag is set.
  EXPECT_FALSE(b.NewBulletins() || b.NewNews() || b.NewFiles());

  // A newer bulletin replaces the stored one and keeps its own time.
  Write("WORK/BLT-12", "bulletin 12, revised", kT + 3600);
  b = Copy("NEWS.TXT");
  EXPECT_TRUE(b.NewBulletins());
  // The flags are separate: one newer bulletin does not mark the unchanged news as new.
  EXPECT_FALSE(b.NewNews());
  EXPECT_EQ(Text("BBS/BLT-12.BLT"), "bulletin 12, revised");
  EXPECT_EQ(Time("BBS/BLT-12.BLT"), kT + 3600);
}

TEST_F(BulletinsTest, NothingToCopy) {
  Write("WORK/MESSAGES.DAT", "", kT);
  BBS_Config b = Copy("NEWS.TXT");  // named, but not in the packet
  EXPECT_FALSE(b.NewBulletins() || b.NewNews() || b.NewFiles());
  EXPECT_TRUE(Files("BBS").empty());
}

TEST_F(BulletinsTest, NewsNamesFromThePacketStayInTheWorkDirectory) {
  // Files a hostile name could reach: beside the work directory and at an
  // absolute path.
  Write("x", "outside", kT);
  // The same base name exists inside the work directory, so cutting "../x" down to "x" and copying
  // that would also fail the test. Such names must be refused.
  Write("WORK/x", "inside", kT);
  for (const std::string& name : {std::string("../x"), Path("x"), std::string("..\\x"), std::string("C:x"),
                                  std::string("x\x01"), std::string("..")}) {
    SCOPED_TRACE(name);
    // Removes what an earlier name might have left, so each name is judged alone.
    fs::remove_all(Path("BBS"));
    BBS_Config b = Copy(name);
    EXPECT_FALSE(b.NewNews());
    EXPECT_TRUE(Files("BBS").empty());
    EXPECT_EQ(Text("x"), "outside");
  }
}

}  // namespace
}  // namespace import
