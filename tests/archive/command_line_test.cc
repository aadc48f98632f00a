// Cutting child command lines into words and expanding DOS wildcards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/command_line.h"
#include "child_fixture.h"

using Words = std::vector<std::string>;

// Checks the two steps that turn a command line into arguments: Split_Command cuts at each space,
// so doubled, leading and trailing spaces give empty words, and Expand_Wildcards replaces patterns
// with the files they match.
TEST(CommandLine, SplitsAtEverySpace) {
  struct Case {
    const char* line;
    Words words;
  };
  const Case cases[] = {
      {"zip -jq /up/X.REP *.*", {"zip", "-jq", "/up/X.REP", "*.*"}},
      {"arj  e", {"arj", "", "e"}},
      {" /w/P.LZH", {"", "/w/P.LZH"}},
      {"unzip ", {"unzip", ""}},
      {"single", {"single"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.words, Split_Command(c.line)) << '"' << c.line << '"';
}

class Wildcards : public ChildFixture {};

TEST_F(Wildcards, ExpandAgainstTheCurrentDirectory) {
  for (const char* name : {"B.MSG", "a.txt", "README", "c.TXT"}) write_file(home_ + "/" + name, "x");
  std::filesystem::create_directories(home_ + "/sub.dir");
  write_file(home_ + "/sub.dir/IN.TXT", "x");

  struct Case {
    Words in;
    Words out;
  };
  // As in DOS, "*.*" also takes README while "*" takes only names without a dot, and case is
  // ignored in matching. Results come in byte order, capitals first, without directories. The
  // first word is never expanded, and a pattern without a match stays.
  const Case cases[] = {
      {{"zip", "-j", "P.ZIP", "*.*"}, {"zip", "-j", "P.ZIP", "B.MSG", "README", "a.txt", "c.TXT"}},
      {{"zip", "*.txt"}, {"zip", "a.txt", "c.TXT"}},
      {{"zip", "?.MSG"}, {"zip", "B.MSG"}},
      {{"zip", "*"}, {"zip", "README"}},
      {{"zip", "*.NDX"}, {"zip", "*.NDX"}},
      {{"zip", "sub.dir/*.*"}, {"zip", "sub.dir/IN.TXT"}},
      {{"zip", "nodir/*.*"}, {"zip", "nodir/*.*"}},
      {{"*.*", "x"}, {"*.*", "x"}},
      {{"zip", "", "README"}, {"zip", "", "README"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& w : c.in) shown += "[" + w + "]";
    EXPECT_EQ(c.out, Expand_Wildcards(c.in)) << shown;
  }
}
