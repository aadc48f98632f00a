// Full header values: extended header lines and HEADERS.DAT.
#include "import/extended_header.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "import/charset.h"
#include "import/control.h"

namespace import {

namespace {

// Longest line of HEADERS.DAT that is kept (the rest of a longer one is
// passed over), and longest value kept: far above what a field holds.
constexpr size_t kHeadersLineMax = 1024;
constexpr size_t kValueMax = 255;
// Offsets of a message in MESSAGES.DAT: whole blocks past block 0.
constexpr int64_t kBlock = 128;
// Digits of an offset at most (beyond any file).
constexpr size_t kOffsetDigitsMax = 12;

bool Same_Key(std::string_view key, const char* name) {
  return key.size() == std::strlen(name) && Same_Text(std::string(key), name);
}

// The value of this message that a key names, nullptr for other keys.
std::string* Slot(Full_Header* h, std::string_view key, bool headers_dat) {
  if (Same_Key(key, "To")) return &h->to;
  if (Same_Key(key, "From")) return &h->from;
  if (Same_Key(key, "Subject")) return &h->subject;
  if (headers_dat) {
    if (Same_Key(key, "Recipient")) return &h->to;
    if (Same_Key(key, "Sender") || Same_Key(key, "Author")) return &h->from;
    if (Same_Key(key, "Subj")) return &h->subject;
  }
  return nullptr;
}

// A value trimmed of blanks, tabs and carriage returns.
std::string Value(std::string_view v) {
  size_t b = 0, e = v.size();
  while (b < e && (v[b] == ' ' || v[b] == '\t' || v[b] == '\r')) ++b;
  while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t' || v[e - 1] == '\r')) --e;
  return std::string(v.substr(b, e - b));
}

// Parses an offset written in the given base; false when it is not one.
bool Parse_Offset(const std::string& name, int base, int64_t* out) {
  std::string_view digits = name;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    if (base != 16) return false;
    digits.remove_prefix(2);
  }
  if (digits.empty() || digits.size() > kOffsetDigitsMax) return false;
  int64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
  }
  *out = v;
  return true;
}

bool Message_Offset(int64_t v) { return v >= kBlock && v % kBlock == 0; }

// A kludge line: "@", a name of letters, digits, '-' or '_', and a colon
// (@MSGID:, @REPLY:, @TZ:).  A text that begins with a user macro such as
// "@USER@" does not begin with a kludge.
bool Kludge_Line(std::string_view line) {
  if (line.size() < 3 || line[0] != '@') return false;
  size_t i = 1;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-' || line[i] == '_')) {
    ++i;
  }
  return i > 1 && i < line.size() && line[i] == ':';
}

bool Hex_Marked(const std::string& name) {
  return name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
}

}  // namespace

size_t Take_Extended_Lines(char* text, size_t len, Full_Header* out) {
  std::string kept;  // the kludge lines of the header, which stay
  size_t pos = 0;
  bool took = false;
  while (pos < len) {
    const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', len - pos));
    const size_t end = nl ? static_cast<size_t>(nl - text) : len;
    const size_t next = nl ? end + 1 : len;
    const std::string_view line(text + pos, end - pos);
    if (Kludge_Line(line)) {
      kept.append(text + pos, next - pos);
    } else {
      const size_t colon = line.find(':');
      std::string* slot = colon == std::string_view::npos ? nullptr : Slot(out, line.substr(0, colon), false);
      if (slot == nullptr) break;  // the body begins
      std::string value = Value(line.substr(colon + 1));
      if (slot->empty()) *slot = value.substr(0, kValueMax);
      took = true;
    }
    pos = next;
  }
  if (!took) return len;
  if (kept.empty() && pos < len && text[pos] == '\n') ++pos;  // the blank line after the header
  // kept is made of lines before pos, so it is never longer than pos.
  std::memmove(text + kept.size(), text + pos, len - pos);
  std::memcpy(text, kept.data(), kept.size());
  return kept.size() + (len - pos);
}

int Headers_Dat::load(const std::string& path) {
  TextFile lines;
  if (int err = lines.open(path); err != 0) return err;
  load(lines);
  return 0;
}

void Headers_Dat::load(TextFile& lines) {
  struct Section {
    std::string name;
    Full_Header values;
  };
  std::vector<Section> sections;
  std::string line;
  while (Read_Whole_Line(lines, &line, kHeadersLineMax) == 0) {
    const std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      sections.push_back({Trim(t.substr(1, t.size() - 2)), {}});
      continue;
    }
    if (sections.empty()) continue;
    const size_t sep = t.find_first_of(":=");
    if (sep == std::string::npos) continue;
    std::string* slot = Slot(&sections.back().values, Trim(t.substr(0, sep)), true);
    if (slot == nullptr || !slot->empty()) continue;
    *slot = Field_To_Cp437(Value(std::string_view(t).substr(sep + 1))).substr(0, kValueMax);
  }

  // One base for the whole file: the one under which more names are offsets
  // of a message.
  size_t decimal_fits = 0, hex_fits = 0;
  for (const auto& s : sections) {
    if (Hex_Marked(s.name)) continue;
    int64_t v;
    if (Parse_Offset(s.name, 10, &v) && Message_Offset(v)) ++decimal_fits;
    if (Parse_Offset(s.name, 16, &v) && Message_Offset(v)) ++hex_fits;
  }
  const int base = hex_fits > decimal_fits ? 16 : 10;
  by_offset_.clear();
  for (auto& s : sections) {
    int64_t offset;
    const bool parsed = Parse_Offset(s.name, Hex_Marked(s.name) ? 16 : base, &offset) ||
                        (base == 10 && Parse_Offset(s.name, 16, &offset));  // hexadecimal letters
    if (!parsed || s.values.empty()) continue;
    Full_Header& h = by_offset_[offset];  // a repeated section adds what is missing
    for (auto [into, from] : {std::pair{&h.to, &s.values.to}, std::pair{&h.from, &s.values.from},
                              std::pair{&h.subject, &s.values.subject}}) {
      if (into->empty()) *into = std::move(*from);
    }
  }
}

const Full_Header* Headers_Dat::find(int64_t offset) const {
  const auto it = by_offset_.find(offset);
  return it == by_offset_.end() ? nullptr : &it->second;
}

}  // namespace import
