// UTF-8 packet texts into code page 437.
#include "import/charset.h"

#include <cstdint>

#include "qwk/format.h"
#include "ui/cp437.h"

namespace import {

namespace {

bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// True when the bytes from i to the end are the start of a UTF-8 character
// that the end cut short: a lead byte and fewer continuation bytes than it
// announces.
bool Cut_Short(std::string_view bytes, size_t i) {
  const auto lead = static_cast<uint8_t>(bytes[i]);
  size_t need;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
  } else {
    return false;
  }
  const size_t rest = bytes.size() - i;
  if (rest >= need) return false;
  for (size_t k = 1; k < rest; ++k) {
    if (!Continuation(static_cast<uint8_t>(bytes[i + k]))) return false;
  }
  return true;
}

// The well-formed three-byte character that 0xE3 at i begins, if any.
bool E3_Character(std::string_view bytes, size_t i, size_t* next, char32_t* cp) {
  size_t j = i;
  if (!ui::utf8_next(bytes, &j, cp) || j - i != 3) return false;
  *next = j;
  return true;
}

char Cp437(char32_t cp) {
  const int c = ui::unicode_to_cp437(cp);
  return c < 0 ? kNoEquivalent : static_cast<char>(c);
}

}  // namespace

bool Is_Utf8(std::string_view bytes, Packet_Text kind) {
  bool beyond_ascii = false;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    if (kind == Packet_Text::Message && b == qwk::kLineEnd) {
      size_t next;
      i = E3_Character(bytes, i, &next, &cp) ? next : i + 1;  // a character, or a line end
      continue;
    }
    size_t j = i;
    if (ui::utf8_next(bytes, &j, &cp)) {
      beyond_ascii = true;
      i = j;
      continue;
    }
    return beyond_ascii && Cut_Short(bytes, i);
  }
  return beyond_ascii;
}

std::string Field_To_Cp437(std::string_view bytes) {
  if (!Is_Utf8(bytes, Packet_Text::Field)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    if (!ui::utf8_next(bytes, &i, &cp)) break;  // the cut-short end
    out.push_back(Cp437(cp));
  }
  return out;
}

size_t Decode_Message_Text(char* text, size_t len) {
  const std::string_view bytes(text, len);
  if (!Is_Utf8(bytes, Packet_Text::Message)) {
    for (size_t i = 0; i < len; ++i) {
      if (static_cast<uint8_t>(text[i]) == qwk::kLineEnd) text[i] = '\n';
    }
    return len;
  }
  // Every character takes at least one byte and gives exactly one, so the
  // result is written over what has been read.
  size_t out = 0;
  for (size_t i = 0; i < len;) {
    const auto b = static_cast<uint8_t>(text[i]);
    char32_t cp;
    if (b < 0x80) {
      text[out++] = static_cast<char>(b);
      ++i;
    } else if (ui::utf8_next(bytes, &i, &cp)) {
      text[out++] = Cp437(cp);
    } else if (b == qwk::kLineEnd) {
      text[out++] = '\n';  // not the start of a character: a line end
      ++i;
    } else {
      break;  // the cut-short end
    }
  }
  return out;
}

}  // namespace import
