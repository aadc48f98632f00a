// Code page 437 <-> UTF-8 for the companion, with ANSI sequences handled.
#include "companion/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qwk/format.h"
#include "ui/cp437.h"

namespace companion {

namespace {

std::string Describe(char32_t cp, size_t line, bool multiline) {
  char buf[96];
  std::string where = multiline ? " on line " + std::to_string(line) : std::string();
  if (cp < 0x20 || cp == 0x7F) {
    std::snprintf(buf, sizeof buf, "control character U+%04X%s", static_cast<unsigned>(cp), where.c_str());
    return buf;
  }
  std::string shown;
  // The character itself, re-encoded for the message.
  if (cp < 0x80) {
    shown.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    shown.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    shown.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    shown.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    shown.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    shown.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    shown.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    shown.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    shown.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    shown.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  std::snprintf(buf, sizeof buf, "\"%s\" (U+%04X)%s", shown.c_str(), static_cast<unsigned>(cp), where.c_str());
  return buf;
}

}  // namespace

bool Utf8_To_Cp437(std::string_view utf8, bool multiline, std::string* out, std::string* error) {
  out->clear();
  size_t line = 1;
  for (size_t i = 0; i < utf8.size();) {
    const size_t at = i;
    char32_t cp;
    if (!ui::utf8_next(utf8, &i, &cp)) {
      *error = "the text is not valid UTF-8 (byte " + std::to_string(at + 1) +
               (multiline ? ", line " + std::to_string(line) : std::string()) + ")";
      return false;
    }
    if (multiline && (cp == '\n' || cp == '\r')) {
      // CR LF and a lone CR are line ends too.
      if (cp == '\r' && i < utf8.size() && utf8[i] == '\n') ++i;
      out->push_back('\n');
      ++line;
      continue;
    }
    if (multiline && cp == '\t') {
      out->push_back('\t');
      continue;
    }
    if (cp >= 0x20 && cp < 0x7F) {
      out->push_back(static_cast<char>(cp));
      continue;
    }
    // Letters and signs of the code page, and the plain forms of curly
    // quotes, dashes and the bullet; control characters have no place here.
    unsigned char c = 0;
    if (cp >= 0x80) {
      const int code = ui::unicode_to_cp437(cp);
      if (code > 0) c = static_cast<unsigned char>(code);
    }
    if (c == qwk::kLineEnd) {
      *error = Describe(cp, line, multiline) + " cannot be sent: the reply packet uses its code for line ends";
      return false;
    }
    if (c == 0) {
      *error = Describe(cp, line, multiline) + " has no code in code page 437";
      return false;
    }
    out->push_back(static_cast<char>(c));
  }
  return true;
}

std::string Render_Text(std::string_view text, Render how) {
  // A DOS text ends at its end-of-file byte (what follows, such as a
  // picture's description record, is not shown).
  const size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  bool coloured = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B) {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        // Control sequence: parameters and intermediates, then a final byte.
        size_t j = i + 2;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
               static_cast<unsigned char>(text[j]) <= 0x3F)
          ++j;
        if (j >= text.size()) break;  // cut short at the end: dropped
        const char final = text[j];
        const std::string_view params = text.substr(i + 2, j - (i + 2));
        if (final == 'm' && how == Render::Terminal &&
            params.find_first_not_of("0123456789;") == std::string_view::npos) {
          out.append("\x1b[").append(params).push_back('m');
          coloured = true;
        } else if (final == 'C') {
          int n = 0;
          for (char d : params) n = (d >= '0' && d <= '9') ? std::min(n * 10 + (d - '0'), 255) : n;
          out.append(static_cast<size_t>(n == 0 ? 1 : n), ' ');
        }
        i = j;
      }
      // A lone ESC shows nothing.
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\t') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    ui::append_utf8(&out, c);
  }
  if (coloured) out.append("\x1b[0m");
  return out;
}

std::string Field(const char* field, size_t size) {
  std::string raw(field, strnlen(field, size));
  std::string out;
  for (char ch : raw) ui::append_utf8(&out, static_cast<uint8_t>(ch));
  return out;
}

}  // namespace companion
