// Code page 437 characters as Unicode, for drawing on a UTF-8 terminal and
// for plain-text lines on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// Unicode code point of a code page 437 character (0x00 shows as a blank,
// the other control codes as their PC glyphs).
char32_t cp437_to_unicode(uint8_t c);
// Appends the UTF-8 form of a code page 437 character.
void append_utf8(std::string* out, uint8_t c);
// Whole text from code page 437 to UTF-8; control codes other than line
// ends and tabs are shown as their glyphs.
std::string cp437_to_utf8(std::string_view text);

}  // namespace ui
