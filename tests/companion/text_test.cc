// Text conversions of mbtool: UTF-8 written by the user into code page 437
// (with what must be refused), and mail-base text shown on a terminal or as
// plain UTF-8.
#include <gtest/gtest.h>

#include "companion/text.h"

namespace {

using companion::Render;
using companion::Render_Text;
using companion::Utf8_To_Cp437;

TEST(Cp437Input, Converts) {
  struct Case {
    const char* what;
    std::string in;
    bool multiline;
    std::string out;
  };
  const Case cases[] = {
      {"ASCII", "Hello, world", false, "Hello, world"},
      {"letters of the code page", "Grüße à la «carte» ½", false, "Gr\x81\xE1" "e \x85 la \xAE" "carte\xAF \xAB"},
      {"box drawing", "╔═╗", false, "\xC9\xCD\xBB"},
      {"line ends of every kind", "a\r\nb\rc\nd", true, "a\nb\nc\nd"},
      {"tab in a text", "a\tb", true, "a\tb"},
      // What word processors put in: the plain forms the code page has.
      {"curly quotes, dashes, bullet", "\u201CHi\u201D \u2013 it\u2019s \u2022 ok", false, "\"Hi\" - it's \xF9 ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, error;
    ASSERT_TRUE(Utf8_To_Cp437(c.in, c.multiline, &out, &error)) << error;
    EXPECT_EQ(out, c.out);
  }
}

TEST(Cp437Input, Refuses) {
  struct Case {
    const char* what;
    std::string in;
    bool multiline;
    const char* reason;  // part of the message
  };
  const Case cases[] = {
      // The letter whose code ends a line in the reply packet.
      {"pi", "area = \xCF\x80 r\xC2\xB2", false, "line ends"},
      {"pi on line 2", "one\ntwo \xCF\x80", true, "on line 2"},
      {"no such letter", "\xE2\x82\xAC 5", false, "U+20AC"},
      {"emoji", "hi \xF0\x9F\x98\x80", true, "U+1F600"},
      {"broken UTF-8", "a\xC3", false, "not valid UTF-8"},
      {"overlong form", "\xC0\xAF", false, "not valid UTF-8"},
      {"control character", "a\x07", true, "control character"},
      {"line end in a name", "a\nb", false, "control character"},
      {"escape in a text", "\x1b[31m", true, "control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, error;
    EXPECT_FALSE(Utf8_To_Cp437(c.in, c.multiline, &out, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(Cp437Output, AnsiSequences) {
  struct Case {
    const char* what;
    std::string in;
    std::string terminal, plain;
  };
  const Case cases[] = {
      {"colour kept on a terminal, reset at the end", "\x1b[1;31mRed\x1b[0m ok\n", "\x1b[1;31mRed\x1b[0m ok\n\x1b[0m",
       "Red ok\n"},
      {"cursor forward becomes blanks", "a\x1b[3Cb", "a   b", "a   b"},
      {"screen control dropped", "\x1b[2J\x1b[1;1Hx", "x", "x"},
      {"code page letters and glyphs", "\x84\xC9\x01", "ä╔☺", "ä╔☺"},
      {"DOS line ends and end-of-file byte", "a\r\nb\r\n\x1azz", "a\nb\n", "a\nb\n"},
      {"sequence cut at the end", "x\x1b[31", "x", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Render_Text(c.in, Render::Terminal), c.terminal);
    EXPECT_EQ(Render_Text(c.in, Render::Plain), c.plain);
  }
}

}  // namespace
