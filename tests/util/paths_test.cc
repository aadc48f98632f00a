// Trailing separators, changing directory, emptying a directory by pattern,
// line reading and file-name building.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dir.h"
#include "platform/file.h"
#include "support/scratch_dir.h"
#include "util/paths.h"

namespace {

// ASSERT_EQ needs a function that returns void. A failure leaves only this helper: it is recorded,
// but the calling test carries on.
void write(const std::string& path, const std::string& data) {
  ASSERT_EQ(0, platform::write_file_atomic(path, data.data(), data.size()));
}

// Keeps the test's current directory whatever the code under test does.
class ScratchDir : public testing::Test {
 protected:
  // The directory is saved before a test body can change it. If the ASSERT fails, gtest skips the
  // body but still runs TearDown.
  void SetUp() override {
    ASSERT_EQ(0, platform::current_directory(&saved_));
    dir_ = scratch_.path();
  }
  // Runs before the fixture's members are destroyed, so the process is out of the scratch
  // directory before scratch_ goes away.
  void TearDown() override {
    platform::change_directory(saved_);
  }
  std::string cwd() {
    std::string c;
    platform::current_directory(&c);
    return c;
  }
  std::vector<std::string> files(const std::string& d) {
    std::vector<std::string> names;
    platform::list_files(d, "*.*", &names);
    return names;
  }
  std::string saved_;
  testing_support::Scratch_Dir scratch_{"utiltest"};
  std::string dir_;
};

// Runs the std::string and the char buffer forms over the same table. A run of separators counts
// as one, and the root is stripped to an empty string. Adding to an empty string gives "/", so an
// empty path turns into the root.
TEST(Backslash, AddAndRemove) {
  struct Case {
    const char* in;
    const char* removed;
    const char* added;
  } cases[] = {
      {"/home/sk", "/home/sk", "/home/sk/"},
      {"/home/sk/", "/home/sk", "/home/sk/"},
      {"/home/sk///", "/home/sk", "/home/sk/"},
      {"", "", "/"},
      {"/", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    RemoveBackslash(s);
    EXPECT_EQ(c.removed, s);
    s = c.in;
    AddBackslash(s);
    EXPECT_EQ(c.added, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    RemoveBackslash(buf);
    EXPECT_STREQ(c.removed, buf);
    // Filled again because RemoveBackslash edited the buffer in place.
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_TRUE(AddBackslash(buf, sizeof buf));
    EXPECT_STREQ(c.added, buf);
  }
}

TEST(Backslash, BufferTooSmallIsRefusedUntouched) {
  // Four letters and the closing zero fill all five bytes, so a separator would need a sixth.
  char buf[5] = "abcd";
  EXPECT_FALSE(AddBackslash(buf, sizeof buf));
  EXPECT_STREQ("abcd", buf);
  char fits[5] = "abc/";  // already ends with one: fits as it is
  EXPECT_TRUE(AddBackslash(fits, sizeof fits));
  EXPECT_STREQ("abc/", fits);
}

TEST_F(ScratchDir, ChangeDirsCreatesAndEnters) {
  std::string target = dir_ + "/WORK/";
  EXPECT_EQ(0, Change_Dirs(target));
  EXPECT_EQ(dir_ + "/WORK", cwd());
  EXPECT_EQ(0, Change_Dirs(target));  // existing directory
}

// The "/" case leaves the process in the root, so the later tests depend on TearDown to go back.
// The check of cwd() has to follow that call directly, before another Change_Dirs runs.
TEST_F(ScratchDir, ChangeDirsFailures) {
  write(dir_ + "/plain", "x");
  EXPECT_NE(0, Change_Dirs(dir_ + "/plain/"));         // a file, not a directory
  EXPECT_NE(0, Change_Dirs(dir_ + "/no/such/deep/"));  // only the last level is created
  EXPECT_NE(0, Change_Dirs("/"));                      // the root always reports failure
  EXPECT_EQ("/", cwd());                               // ... although it changed
  EXPECT_NE(0, Change_Dirs(""));
}

TEST_F(ScratchDir, DelFilesPatterns) {
  struct Case {
    const char* pattern;
    int want;
    std::vector<std::string> left;
  } cases[] = {
      {"???????????", 0, {"sub"}},
      {"MESSAGESDAT", 0, {"CONTROL.DAT", "a.ndx", "long_file_name.txt", "sub"}},
      {"????????NDX", 0, {"CONTROL.DAT", "MESSAGES.DAT", "long_file_name.txt", "sub"}},
      {"NOTHING    ", 255, {"CONTROL.DAT", "MESSAGES.DAT", "a.ndx", "long_file_name.txt", "sub"}},
      {"*.DAT", 0, {"a.ndx", "long_file_name.txt", "sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string work = dir_ + "/work/";
    // Each case deletes files, so the directory is built afresh. The result of rm is not checked;
    // make_directory below fails the test if the old directory is still there.
    std::system(("rm -rf '" + work + "'").c_str());
    ASSERT_EQ(0, platform::make_directory(work));
    for (const char* name : {"CONTROL.DAT", "MESSAGES.DAT", "a.ndx", "long_file_name.txt"}) write(work + name, "x");
    ASSERT_EQ(0, platform::make_directory(work + "sub"));
    std::string before = cwd();
    EXPECT_EQ(c.want, del_files(work, c.pattern));
    EXPECT_EQ(before, cwd());
    std::vector<std::string> left = files(work);
    if (platform::directory_exists(work + "sub")) left.push_back("sub");  // directories stay
    // Byte order puts capitals before small letters, which is the order the expected lists are
    // written in.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(c.left, left);
  }
}

TEST_F(ScratchDir, DelFilesUnreachableOrEmpty) {
  write(dir_ + "/plain", "x");
  std::string before = cwd();
  EXPECT_EQ(-1, del_files(dir_ + "/plain/", "???????????"));
  EXPECT_EQ(-1, del_files("/", "???????????"));  // never the root
  // Change_Dirs("/") does move to the root although it reports failure, so del_files has to
  // restore the directory on its error path as well.
  EXPECT_EQ(before, cwd());
  EXPECT_TRUE(platform::file_exists(dir_ + "/plain"));
  // A missing directory is created, and has nothing to delete.
  EXPECT_EQ(255, del_files(dir_ + "/fresh/", "???????????"));
  EXPECT_TRUE(platform::directory_exists(dir_ + "/fresh"));
}

TEST_F(ScratchDir, DelFilesRemovesLinksNotTheirTargets) {
  write(dir_ + "/keep.txt", "x");
  ASSERT_EQ(0, platform::make_directory(dir_ + "/work"));
  // keep.txt lies outside work, so the deletion could reach it only by following the link.
  std::string cmd = "ln -s '" + dir_ + "/keep.txt' '" + dir_ + "/work/LINK.TXT'";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  EXPECT_EQ(0, del_files(dir_ + "/work/", "???????????"));
  EXPECT_TRUE(platform::file_exists(dir_ + "/keep.txt"));
  EXPECT_TRUE(files(dir_ + "/work").empty());
}

// The name is laid out as 8+3 with blanks before it is compared. "MESSAGES.DA" has the extension
// "DA ", whose blank fails against the T, and CONTROL gets one blank to fill eight places. Eleven
// '?' match even a name that does not fit 8+3.
TEST(FcbMatch, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } cases[] = {
      {"???????????", "anything at all.tar.gz", true},
      {"MESSAGESDAT", "messages.dat", true},
      {"MESSAGESDAT", "MESSAGES.DA", false},
      {"CONTROL DAT", "CONTROL.DAT", true},
      {"CONTROL?DAT", "CONTROL.DAT", true},  // '?' takes the blank padding
      {"CONTROL DAT", "CONTROLX.DAT", false},
      {"????????   ", "README", true},
      {"????????   ", "README.TXT", false},
      {"????????NDX", "long_name_x.ndx", false},  // does not fit 8+3
      {"SHORT", "SHORT", false},                   // not an 11-character pattern
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.name);
    EXPECT_EQ(c.want, fcb_match(c.pattern, c.name));
  }
}

TEST_F(ScratchDir, FgetsNLines) {
  // CR LF and LF ends, a long line split, a CR inside a line, Ctrl-Z end.
  write(dir_ + "/t.txt", "first\r\nsecond\nABCDEFGHIJ\r\nmid\rx\n\x1A" "after\n");
  struct Step {
    int rc;
    const char* text;
  } steps[] = {
      {0, "first"}, {0, "second"}, {0, "ABCDEFG"}, {0, "HIJ"}, {0, "mid"}, {-1, "mid"}, {-1, "mid"},
  };
  TextFile tf;
  ASSERT_EQ(0, tf.open(dir_ + "/t.txt"));
  // Eight bytes hold seven characters and the closing zero, so ABCDEFGHIJ comes back as ABCDEFG
  // and then HIJ.
  char a[8] = "";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(s.rc, fgets_n(a, sizeof a, tf));
    EXPECT_STREQ(s.text, a);  // at the end the buffer is left as it was
  }
}

// The same bytes read from memory and from a file give the same lines.
TEST_F(ScratchDir, FgetsNReadsLikeDosTextMode) {
  const std::string block_line(4095, 'a');  // its CR ends the first 4 KB block
  struct Case {
    const char* what;
    std::string raw;
    // Counts the closing zero, so a read takes at most n-1 characters, and the line end is one of
    // them. With n = 4, "abc" uses up all three and its line end is left for the next read, which
    // returns an empty line.
    size_t n;
    std::vector<std::string> want;  // successive reads until end of file
  };
  // A CR cuts the text only after the read has taken its characters. In "ab\rcd" with n = 80 the
  // whole line is consumed, so cd is lost. In the lone CR case, 4095 letters and the CR make up
  // the full n-1 = 4096, so the read stops there and b survives as the next line.
  const Case cases[] = {
      {"CR LF and bare LF", "ab\r\ncd\nef", 80, {"ab", "cd", "ef"}},
      {"0x1A ends the file", "ab\r\n\x1a" "cd\r\n", 80, {"ab"}},
      {"long line spills into next read", "abcdef\r\nxy\r\n", 4, {"abc", "def", "", "xy"}},
      {"line of exactly n-1 leaves an empty read", "abc\r\nxy\r\n", 4, {"abc", "", "xy"}},
      {"CR LF is one character at the cut point", "ABC\r\nD\r\n", 5, {"ABC", "D"}},
      {"CR LF split by the 4 KB block", block_line + "\r\nb\r\n", 4097, {block_line, "b"}},
      {"CR inside a line cuts it", "ab\rcd\r\nef\r\n", 80, {"ab", "ef"}},
      {"CR just before the cut point", "ab\r\r\nz\n", 4, {"ab", "", "z"}},
      {"lone CR at the 4 KB block", block_line + "\rb\r\n", 4097, {block_line, "b"}},
      {"empty lines", "\r\n\r\nx", 80, {"", "", "x"}},
  };
  for (const auto& c : cases) {
    write(dir_ + "/t.txt", c.raw);
    TextFile memory(c.raw), file;
    ASSERT_EQ(0, file.open(dir_ + "/t.txt"));
    for (TextFile* t : {&memory, &file}) {
      SCOPED_TRACE(testing::Message() << c.what << (t == &memory ? " (memory)" : " (file)"));
      std::vector<std::string> got;
      std::string line;
      while (fgets_n(&line, c.n, *t) == 0) got.push_back(line);
      EXPECT_EQ(c.want, got);
      line = "kept";
      EXPECT_EQ(-1, fgets_n(&line, c.n, *t));
      EXPECT_EQ("kept", line);
      // rewind must also undo the end-of-file state reached above, or the first line could not be
      // read again.
      t->rewind();
      ASSERT_EQ(0, fgets_n(&line, c.n, *t));
      EXPECT_EQ(c.want.front(), line);
    }
  }
}

TEST_F(ScratchDir, FgetsNFileReadsMatchMemoryReads) {
  // Line ends, a lone CR and the end mark placed around the 4096-byte blocks
  // the file is read in.
  std::string raw;
  // The loop stops at exactly 4090 bytes: 10 lines of 8, 90 of 9 and 320 of 10. The resize below
  // therefore adds five zero bytes, which puts the next CR at byte 4096 and its LF at the start of
  // the second block.
  for (int i = 0; raw.size() < 4090; ++i) raw += "line " + std::to_string(i) + "\r\n";
  raw.resize(4095);
  // The 5000 letters run across the next block edge at 8192. The text after the end mark is a
  // separate literal, because "\x1a" directly followed by "af" would be read as one longer hex
  // escape.
  raw += "\r\nnext\rlone\r\n" + std::string(5000, 'x') + "\r\ntail\x1a" + "after the end\r\n";
  write(dir_ + "/CONTROL.DAT", raw);
  for (size_t n : {2u, 12u, 80u}) {
    SCOPED_TRACE(n);
    TextFile memory(raw), file;
    ASSERT_EQ(0, file.open(dir_ + "/CONTROL.DAT"));
    std::vector<std::string> a, b;
    std::string line;
    while (fgets_n(&line, n, memory) == 0) a.push_back(line);
    while (fgets_n(&line, n, file) == 0) b.push_back(line);
    EXPECT_EQ(a, b);
    // back() on an empty vector is undefined, hence the ASSERT.
    ASSERT_FALSE(b.empty());
    // With n = 2 a read returns one character, so the last one is the l of "tail".
    EXPECT_EQ(b.back(), n == 2 ? "l" : "tail");
  }
}

TEST_F(ScratchDir, FgetsNEdgeCases) {
  write(dir_ + "/last.txt", "no end");
  write(dir_ + "/empty.txt", "");
  TextFile tf;
  char buf[80] = "untouched";
  ASSERT_EQ(0, tf.open(dir_ + "/empty.txt"));
  EXPECT_EQ(-1, fgets_n(buf, sizeof buf, tf));
  EXPECT_STREQ("untouched", buf);
  // Opens a second file on the same object, which has just reported end of file; that state must
  // not carry over.
  ASSERT_EQ(0, tf.open(dir_ + "/last.txt"));
  EXPECT_EQ(0, fgets_n(buf, sizeof buf, tf));
  EXPECT_STREQ("no end", buf);
  EXPECT_EQ(-1, fgets_n(buf, sizeof buf, tf));
  EXPECT_EQ(-1, fgets_n(buf, 1, tf));  // no room for a character
  EXPECT_NE(0, tf.open(dir_ + "/missing.txt"));
}

// The directory is put in front only when the name has no separator, so "sub/MYBBS" stays
// relative. The extension is added only when the last part has no dot. A name with nothing before
// its extension, or nothing after its last separator, gives -1.
TEST(ExpandFileName, Table) {
  struct Case {
    const char* dir;
    const char* ext;
    const char* name;
    int rc;
    const char* want;
  } cases[] = {
      {"/up/", "REP", "MYBBS", 0, "/up/MYBBS.REP"},
      {"/up/", "REP", "/x/MYBBS.ZIP", 0, "/x/MYBBS.ZIP"},
      {"/up/", "REP", "MYBBS.ZIP", 0, "/up/MYBBS.ZIP"},
      {"/up/", "REP", "sub/MYBBS", 0, "sub/MYBBS.REP"},
      {"/up/", "REP", "a.b.c", 0, "/up/a.b.c"},
      {"/up/", "REP", "MYBBS.", 0, "/up/MYBBS."},  // an empty extension of its own
      {"/up/", "REP", "", -1, ""},
      {"/up/", "REP", "/x/", -1, ""},
      {"/up/", "REP", ".REP", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so a result from the case before cannot show up where -1 expects
    // an empty string.
    std::string out;
    EXPECT_EQ(c.rc, ExpandFile(c.dir, &out, c.ext, c.name));
    EXPECT_EQ(c.want, out);
  }
}

}  // namespace
