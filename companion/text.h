// Text between the mail base (code page 437, lines ending in a line feed,
// ANSI colour sequences in the text of some messages) and the user's
// UTF-8 world: terminal output with the colours kept, plain UTF-8 for pipes
// and mail clients, and the way back for what the user writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace companion {

// UTF-8 text written by the user into code page 437 for the mail base.
// Line ends (LF, CR LF, CR) become single line feeds and tabs stay when
// multiline; every other control character, a character that code page 437
// does not have, and the letter whose code is the packet's line end (a line feed
// becomes that byte in the reply packet) are
// refused: false, with *error naming the character and its line.
bool Utf8_To_Cp437(std::string_view utf8, bool multiline, std::string* out, std::string* error);

// How text of the mail base is shown.
enum class Render { Plain, Terminal };
// Code page 437 text with ANSI sequences to UTF-8.  Terminal: colour
// sequences (SGR) are kept and the colours reset at the end; Plain: they are
// dropped.  In both, cursor-forward becomes blanks (as ANSI pictures use it),
// every other sequence is dropped, a carriage return before a line feed goes
// and the text ends at an end-of-file byte (0x1A).
std::string Render_Text(std::string_view cp437, Render how);

// A text field of a record (NUL-terminated within size bytes) as UTF-8.
std::string Field(const char* field, size_t size);
template <size_t N>
std::string Field(const char (&field)[N]) {
  return Field(field, N);
}

}  // namespace companion
