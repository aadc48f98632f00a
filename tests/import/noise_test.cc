// The noise filter: rule lines as a user writes them, and which messages they
// catch.
#include <gtest/gtest.h>

#include <string>

#include "import/noise.h"
#include "support/scratch_dir.h"

namespace {

using import::Noise_Field;
using import::Noise_Filter;

// A rule is a conference number, a field name in any case and a pattern. Blanks before the field
// name are skipped, but just one is taken after it, so "SUBJ  two blanks" keeps its second blank.
// A line without a field name is no rule. The number is stored in 16 signed bits: 40000 - 65536 =
// -25536.
TEST(NoiseFilter, RuleLines) {
  struct Case {
    const char* line;
    bool rule;
    int16_t conference;
    Noise_Field field;
    const char* pattern;
  };
  const Case cases[] = {
      {"12 FROM Bob Jones", true, 12, Noise_Field::From, "Bob Jones"},
      {"  12   from Bob", true, 12, Noise_Field::From, "Bob"},
      {"12 SUBJ  two blanks", true, 12, Noise_Field::Subj, " two blanks"},
      {"7 TEXT", true, 7, Noise_Field::Text, ""},
      {"7 TEXT ", true, 7, Noise_Field::Text, ""},
      {"7 ALL word", true, 7, Noise_Field::All, "word"},
      {"7 BODY word", true, 7, Noise_Field::To, "word"},  // unknown field: TO
      {"7 to x", true, 7, Noise_Field::To, "x"},
      {"40000 TO x", true, -25536, Noise_Field::To, "x"},
      {"12", false, 0, Noise_Field::To, ""},
      {"", false, 0, Noise_Field::To, ""},
      {"   ", false, 0, Noise_Field::To, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    import::NoiseRule r;
    // ASSERT, since the fields of r mean something only after a successful parse.
    ASSERT_EQ(import::Parse_Noise_Rule(c.line, &r), c.rule);
    if (!c.rule) continue;
    EXPECT_EQ(r.conference, c.conference);
    EXPECT_EQ(r.field, c.field);
    EXPECT_STREQ(r.pattern, c.pattern);
  }
  import::NoiseRule r;
  ASSERT_TRUE(import::Parse_Noise_Rule("1 TEXT " + std::string(80, 'p'), &r));
  EXPECT_EQ(std::string(r.pattern), std::string(50, 'p'));  // cut to the field
}

// FROM, TO and SUBJ compare the whole field, TEXT looks for the pattern anywhere in the text, and
// ALL does both, all without regard to case. That is why "chess club" as a subject escapes the
// rule for "chess". An empty pattern is found in any text but equals only an empty sender.
TEST(NoiseFilter, Matches) {
  Noise_Filter f;
  f.Load_Text(
      "12 FROM Bob Jones\r\n"
      "12 ALL chess\r\n"
      "13 BODY Jane\r\n"
      "14 TEXT\r\n"
      "15 FROM\r\n"
      "40000 SUBJ Big\r\n"
      "99\r\n");  // no field name
  // Seven lines are loaded, but "99" has no field name and is dropped without stopping the load.
  ASSERT_EQ(f.rules().size(), 6u);
  struct Case {
    const char* what;
    uint16_t conference;
    const char* to;
    const char* from;
    const char* subj;
    const char* text;
    int noise;
  };
  const Case cases[] = {
      {"sender, any case", 12, "ALL", "BOB JONES", "Hi", "x\n", 1},
      {"sender in another conference", 13, "ALL", "Bob Jones", "Hi", "x\n", 0},
      {"sender name only in part", 12, "ALL", "Bob Jonesy", "Hi", "x\n", 0},
      {"ALL: word in the text", 12, "X", "Y", "Hi", "I like CHESS a lot\n", 1},
      {"ALL: subject is the word", 12, "X", "Y", "Chess", "x\n", 1},
      {"ALL: subject holds the word among others", 12, "X", "Y", "chess club", "x\n", 0},
      {"ALL: addressee", 12, "chess", "Y", "Hi", "x\n", 1},
      {"unknown field reads as TO", 13, "jane", "Y", "Hi", "x\n", 1},
      {"unknown field: not the text", 13, "X", "Y", "Hi", "Jane\n", 0},
      {"empty TEXT pattern: every message", 14, "X", "Y", "Hi", "\n", 1},
      {"empty FROM pattern: empty sender only", 15, "X", "", "Hi", "x\n", 1},
      {"empty FROM pattern: named sender", 15, "X", "Y", "Hi", "x\n", 0},
      {"conference above 32767", 40000, "X", "Y", "big", "x\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 40000 arrives unsigned while its rule holds -25536, so the two must be compared as the same
    // 16 bits.
    EXPECT_EQ(f.IsNoise(c.conference, c.to, c.from, c.subj, c.text), c.noise);
  }
}

TEST(NoiseFilter, File) {
  testing_support::Scratch_Dir dir{"noise"};
  Noise_Filter f;
  EXPECT_EQ(f.LoadNoiseFilter(dir.path() + "/MISSING.NZE"), -1);
  // After the failed load the filter has no rules and lets messages through.
  EXPECT_EQ(f.IsNoise(1, "", "", "", ""), 0);
  // Text mode: 0x1A ends the file.
  ASSERT_TRUE(dir.write("B.NZE", "1 FROM A\r\n2 FROM B\r\n\x1a" "3 FROM C\r\n"));
  EXPECT_EQ(f.LoadNoiseFilter(dir.path() + "/B.NZE"), 0);
  EXPECT_EQ(f.rules().size(), 2u);
  EXPECT_EQ(f.IsNoise(2, "", "b", "", ""), 1);
  // The rule for conference 3 stands behind the 0x1A and so was not loaded.
  EXPECT_EQ(f.IsNoise(3, "", "c", "", ""), 0);
}

}  // namespace
