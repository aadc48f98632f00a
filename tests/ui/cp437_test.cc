// UTF-8 decoding and the way from Unicode back to code page 437.
#include <gtest/gtest.h>

#include <string>

#include "ui/cp437.h"

namespace {

// Checks UTF-8 decoding and the mapping back to code page 437 against tables of cases. The decoder
// gets a string, a position and a slot for the character; it moves the position past a good
// sequence and leaves it alone on a bad one. The reverse mapping is tried as a round trip over the
// upper 128 codes and then on single characters.
TEST(Cp437, Utf8Decoding) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    char32_t cp;
    size_t length;
  };
  const Case cases[] = {
      {"ASCII", "A", true, U'A', 1},
      {"two bytes", "\xC3\xA9", true, 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", true, 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4},
      {"highest", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
      {"continuation alone", "\x80", false, 0, 0},
      {"overlong two bytes", "\xC1\xBF", false, 0, 0},
      {"overlong three bytes", "\xE0\x9F\xBF", false, 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, 0, 0},
      {"surrogate", "\xED\xB0\x80", false, 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, 0},
      {"cut short", "\xE2\x82", false, 0, 0},
      {"bad continuation", "\xC3" "A", false, 0, 0},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t i = 0;
    char32_t cp = 0;
    EXPECT_EQ(ui::utf8_next(c.bytes, &i, &cp), c.ok);
    EXPECT_EQ(i, c.length);
    if (c.ok) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

TEST(Cp437, UnicodeBackToTheCodePage) {
  // Every character of the upper half comes back to its own code.
  for (int c = 0x80; c <= 0xFF; ++c) {
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never end the loop.
    EXPECT_EQ(ui::unicode_to_cp437(ui::cp437_to_unicode(static_cast<uint8_t>(c))), c) << c;
  }
  struct Case {
    char32_t cp;
    int want;
  };
  const Case cases[] = {
      {U'A', 'A'},     {U'\t', '\t'},   {0x263A, -1},   // a control code's glyph is no character of a text
      {0x2302, -1},    {0x20AC, -1},    {0x65E5, -1},   {0x2019, '\''},
      {0x201C, '"'},   {0x2014, '-'},   {0x2022, 0xF9}, {0x00A0, 0xFF},
  };
  // -1 means no code fits; U+2019 and U+2014 have none of their own but come back as plain ' and
  // -.
  for (const auto& c : cases) EXPECT_EQ(ui::unicode_to_cp437(c.cp), c.want) << static_cast<unsigned>(c.cp);
}

}  // namespace
