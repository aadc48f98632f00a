// Packet texts in UTF-8, as systems of today write them, taken into the mail
// base's code page 437.
//
// A piece of a packet (a message text, a header field, a value of
// HEADERS.DAT) is UTF-8 when it passes a strict test: every byte above 0x7F
// belongs to a well-formed UTF-8 character (no overlong forms, surrogates or
// values above U+10FFFF), and at least one such character is there.  Only then
// is it converted, character by character: the code page's own character
// where it has one, "?" where it has none.  Anything else is code page 437
// already and is left as it is.
//
// In a message text 0xE3 ends a line.  As a UTF-8 lead byte it also begins the
// characters U+3000..U+3FFF, so there it counts as a character only when it
// begins a well-formed three-byte one; such characters are no proof of UTF-8
// on their own (a code page 437 line may begin with two letters that happen to
// complete one).  A character cut short by the end of the text or field (a
// field full to its last byte, a text cut at its last block) is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace import {

// What a piece of packet text is.
enum class Packet_Text {
  Field,    // a header field or value: 0xE3 is a character like any other
  Message,  // a message text: 0xE3 ends a line
};

// The code used for a character that code page 437 lacks.
inline constexpr char kNoEquivalent = '?';

// True when the bytes are UTF-8 beyond ASCII (see above).
bool Is_Utf8(std::string_view bytes, Packet_Text kind);

// A header field or value in code page 437: converted when it is UTF-8,
// otherwise unchanged.
std::string Field_To_Cp437(std::string_view bytes);

// A message text as the mail base keeps it, converted in place: line ends
// (0xE3) become '\n', and a UTF-8 text becomes code page 437.  The result
// is never longer; returns its length (no terminator is written).
size_t Decode_Message_Text(char* text, size_t len);

}  // namespace import
