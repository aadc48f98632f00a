// PKTLOAD's argument scan.
#include <gtest/gtest.h>

#include <vector>

#include "import/args.h"

namespace import {
namespace {

// Each row's arguments are put behind a program name and scanned into fresh options, so no flag
// carries over between rows. A slash word of letters alone is a group: "/tmp" sets mono through
// its m, while t and p do nothing. The dot in "/m.qwk" makes that one a path.
TEST(ImportArgs, Scan) {
  struct Case {
    std::vector<const char*> args;  // after the program name
    std::string packet;
    bool b, h, l, m;
  };
  const Case cases[] = {
      {{"A.QWK"}, "A.QWK", false, false, false, false},
      {{"-m", "A.QWK"}, "A.QWK", false, false, false, true},
      {{"-MbHl"}, "", true, true, true, true},
      {{"/m", "/B"}, "", true, false, false, true},
      {{"-xyz", "A.QWK"}, "A.QWK", false, false, false, false},  // unknown letters ignored
      {{"A.QWK", "B.QWK"}, "B.QWK", false, false, false, false}, // the last path wins
      {{"/home/me/MY.QWK", "-l"}, "/home/me/MY.QWK", false, false, true, false},
      {{"/tmp"}, "", false, false, false, true},                  // "/letters" is an option group
      {{"/m.qwk"}, "/m.qwk", false, false, false, false},
      {{"-"}, "", false, false, false, false},
      {{""}, "", false, false, false, false},                     // an empty path
  };
  for (const auto& c : cases) {
    // The program name takes slot 0, so the scan has to start at slot 1.
    std::vector<const char*> argv = {"PKTLOAD"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    Import_Options o;
    ASSERT_TRUE(Scan_Arguments(static_cast<int>(argv.size()), argv.data(), &o));
    EXPECT_EQ(o.packet, c.packet);
    EXPECT_EQ(o.bios, c.b);
    EXPECT_EQ(o.help, c.h);
    EXPECT_EQ(o.log, c.l);
    EXPECT_EQ(o.mono, c.m);
  }
}

// A count of 1 returns false, unlike the empty-string row above, which succeeds with an empty
// packet.
TEST(ImportArgs, NoArgumentAtAll) {
  const char* argv[] = {"PKTLOAD"};
  Import_Options o;
  EXPECT_FALSE(Scan_Arguments(1, argv, &o));
}

}  // namespace
}  // namespace import
