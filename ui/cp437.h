// Code page 437 characters as Unicode, for drawing on a UTF-8 terminal and
// for plain-text lines on standard error; and the way back, for UTF-8 text
// that is to be kept in code page 437.
#pragma once

#include <cstddef>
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

// Decodes the UTF-8 character at text[*i]: true, with *cp set and *i moved
// past it, for a well-formed one; false (nothing moved) for a malformed or
// cut-short sequence, an overlong form, a surrogate or a value above
// U+10FFFF.
bool utf8_next(std::string_view text, size_t* i, char32_t* cp);

// Code page 437 code of a Unicode character, -1 when the code page has none.
// Below U+0080 a character is its own code; the upper half comes from the
// table (the PC glyphs of the control codes are not taken back: they would
// be control codes in a text); a few typographic characters that the code
// page lacks take their plain form: curly quotes and primes the straight
// ones, dashes and the minus sign '-', the bullet 0xF9.
int unicode_to_cp437(char32_t cp);

}  // namespace ui
