// UTF-8 packet texts into code page 437: the strict test that tells UTF-8
// from code page 437, header fields, and message texts with their 0xE3 line
// ends.
#include <gtest/gtest.h>

#include <string>

#include "import/charset.h"

namespace {

using import::Packet_Text;

// One bad sequence makes the whole text code page 437, as in the row that is valid up to a last
// 0x82. A character cut off at the end of a field is tolerated, but needs a complete one elsewhere
// as proof. In a message 0xE3 is also the line end, so a sequence starting with it counts for
// nothing unless another multi-byte character is present.
TEST(Charset, StrictUtf8Test) {
  struct Case {
    const char* what;
    std::string bytes;
    Packet_Text kind;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII only", "Hello, world", Packet_Text::Field, false},
      {"two-byte letter", "Caf\xC3\xA9", Packet_Text::Field, true},
      {"three-byte euro sign", "5 \xE2\x82\xAC", Packet_Text::Field, true},
      {"four-byte character", "\xF0\x9F\x98\x80!", Packet_Text::Field, true},
      {"code page 437 letter", "Caf\x82", Packet_Text::Field, false},
      {"code page 437 box", "\xC9\xCD\xCD\xBB", Packet_Text::Field, false},
      {"overlong slash", "a\xC0\xAF" "b", Packet_Text::Field, false},
      {"overlong three-byte", "\xE0\x80\xAF", Packet_Text::Field, false},
      {"surrogate", "\xED\xA0\x80", Packet_Text::Field, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Packet_Text::Field, false},
      {"lead byte F8", "\xF8\x88\x80\x80\x80", Packet_Text::Field, false},
      {"valid then code page 437", "\xC3\xA9 and \x82", Packet_Text::Field, false},
      {"character cut by the field's end", "J\xC3\xBCrgen M\xC3", Packet_Text::Field, true},
      {"a cut character is no proof alone", "Jurgen M\xC3", Packet_Text::Field, false},
      {"0xE3 character in a field", "\xE3\x80\x81", Packet_Text::Field, true},
      {"text: 0xE3 line ends only", "line one\xE3line two\xE3", Packet_Text::Message, false},
      {"text: UTF-8 with line ends", "Caf\xC3\xA9\xE3" "bye\xE3", Packet_Text::Message, true},
      {"text: 0xE3 character alone proves nothing", "\xE3\x80\x81\xE3", Packet_Text::Message, false},
      {"text: line start completing a 0xE3 character", "a\xE3\xB3\xB3" "b\xE3", Packet_Text::Message, false},
      {"text: 0xE3 character beside others", "\xE3\x80\x81 caf\xC3\xA9\xE3", Packet_Text::Message, true},
      {"text: code page 437 after a line end", "abc\xE3\x82t\xE3", Packet_Text::Message, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(import::Is_Utf8(c.bytes, c.kind), c.utf8);
  }
}

TEST(Charset, FieldsToCodePage437) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;
  };
  // Some literals are split in two because a letter such as b would otherwise be read as another
  // digit of the hex escape before it.
  const Case cases[] = {
      {"letters with an equivalent", "J\xC3\xBCrgen M\xC3\xBCller", "J\x81rgen M\x81ller"},
      {"no equivalent: ?", "Price 5\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC", "Price 5? ??"},
      {"typographic quotes and dash", "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 it\xE2\x80\x99s", "\"Hi\" - it's"},
      {"Greek and symbols of the code page", "\xCF\x80 \xC2\xB1 \xC2\xBD \xE2\x96\x91", "\xE3 \xF1 \xAB \xB0"},
      {"no-break space", "a\xC2\xA0" "b", "a\xFF" "b"},
      {"cut character dropped", "Ren\xC3\xA9 Fran\xC3", "Ren\x82 Fran"},
      {"code page 437 untouched", "Ren\x82 \xC9\xCD\xBB", "Ren\x82 \xC9\xCD\xBB"},
      {"ASCII untouched", "John Doe   ", "John Doe   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(import::Field_To_Cp437(c.bytes), c.want);
  }
}

// The meaning of 0xE3 depends on the whole text. In "a\xE3\xB3\xB3\xE3" nothing else proves UTF-8,
// so both 0xE3 bytes end lines and the two 0xB3 stay. Beside a proven character, a full 0xE3
// sequence is one character and becomes "?".
TEST(Charset, MessageTexts) {
  struct Case {
    const char* what;
    std::string bytes;  // as MESSAGES.DAT holds it
    std::string want;   // as the mail base keeps it
  };
  const Case cases[] = {
      {"code page 437: line ends only", "Ren\x82\xE3\xC9\xCD\xBB\xE3", "Ren\x82\n\xC9\xCD\xBB\n"},
      {"UTF-8 with line ends", "Gr\xC3\xBC\xC3\x9F" "e\xE3" "5\xE2\x82\xAC\xE3", "Gr\x81\xE1" "e\n5?\n"},
      {"0xE3 character is no line end in UTF-8", "\xE3\x80\x81 caf\xC3\xA9\xE3", "? caf\x82\n"},
      {"pi is kept as its code, not a line end", "\xCF\x80 r\xC3\xA9\xE3", "\xE3 r\x82\n"},
      {"ANSI and control bytes stay", "\x1B[1m\xC3\xA9\x1B[0m\ta\xE3", "\x1B[1m\x82\x1B[0m\ta\n"},
      {"line start completing a 0xE3 character", "a\xE3\xB3\xB3\xE3", "a\n\xB3\xB3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.bytes;
    // The text is rewritten in place and the returned length cuts off the rest. The 10 bytes of
    // the row with "caf" after a 0xE3 character shrink to 7.
    text.resize(import::Decode_Message_Text(text.data(), text.size()));
    EXPECT_EQ(text, c.want);
  }
}

}  // namespace
