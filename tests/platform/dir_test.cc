// DOS name matching of the directory helpers.
#include <gtest/gtest.h>

#include "platform/dir.h"

namespace {

// Case is ignored. "*.*" also takes names without a dot, but a lone "*" refuses names with an
// extension. A "?" may stand for no character at the end of a part, so "*.QW?" matches "BBS.QW".
TEST(DosMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "anything.at.all", true},     {"*.*", "NOEXT", true},
      {"???????????", "readme", true},      {"*.NDX", "001.ndx", true},
      {"*.NDX", "001.NDXX", false},         {"QW?", "QWK", true},
      {"*.QW?", "BBS.QWK", true},           {"*.QW?", "BBS.QW", true},
      {"*.QW?", "BBS.ZIP", false},          {"CONTROL.DAT", "control.dat", true},
      {"BLT-*.*", "blt-0.1", true},         {"*", "file.txt", false},
      {"*", "file", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.match, platform::dos_match(c.pattern, c.name)) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
