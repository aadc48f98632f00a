// REPMAKE's command line: options in any case and form, the identifier
// upper-cased, and identifiers that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/args.h"

namespace {

TEST(RepmakeArgs, Scan) {
  // For refused rows only ok is checked; their other columns just show the state to be expected.
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* id;
    bool bios, mono, log, ask;
  };
  // Options may come before or after the identifier and may share one word, as in "/BMLD". In
  // "-Dq" the unknown q does not make the scan fail, and of two identifiers the last one counts.
  // The d option turns ask off. Nine characters, "..", a backslash, a colon, a blank and an empty
  // name are all refused.
  const Case cases[] = {
      {{"MYBBS"}, true, "MYBBS", false, false, false, true},
      {{"mybbs"}, true, "MYBBS", false, false, false, true},
      {{"-b", "-m", "-l", "-d", "X"}, true, "X", true, true, true, false},
      {{"/BMLD", "X"}, true, "X", true, true, true, false},
      {{"-Dq", "FIRST", "second"}, true, "SECOND", false, false, false, false},
      {{"X", "-m"}, true, "X", false, true, false, true},
      {{}, false, "", false, false, false, true},
      {{"-d"}, false, "", false, false, false, false},
      {{"NINECHARS"}, false, "NINECHARS", false, false, false, true},
      {{".."}, false, "..", false, false, false, true},
      {{"A..B"}, false, "A..B", false, false, false, true},
      {{"A\\B"}, false, "A\\B", false, false, false, true},
      {{"C:X"}, false, "C:X", false, false, false, true},
      {{"A B"}, false, "A B", false, false, false, true},
      {{""}, false, "", false, false, false, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    // The scan starts after the program name, so a first element is needed even when a case has no
    // arguments.
    std::vector<const char*> argv = {"REPMAKE"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    repmake::Export_Options o;
    EXPECT_EQ(repmake::Scan_Arguments(static_cast<int>(argv.size()), argv.data(), &o), c.ok);
    // After a refusal the options are not meant to be used, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(o.id, c.id);
    EXPECT_EQ(o.bios, c.bios);
    EXPECT_EQ(o.mono, c.mono);
    EXPECT_EQ(o.log, c.log);
    EXPECT_EQ(o.ask, c.ask);
  }
}

}  // namespace
