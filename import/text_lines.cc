// DOS text-mode line reader for packet control files.
#include "import/text_lines.h"

#include "platform/file.h"

namespace import {

Text_Lines::Text_Lines(const std::string& raw) {
  text_.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\x1a') break;                                         // end-of-file mark
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;  // CR LF -> LF
    text_.push_back(c);
  }
}

int Text_Lines::open(const std::string& path) {
  std::string raw;
  int err = platform::read_file(path, &raw);
  if (err != 0) return err;
  *this = Text_Lines(raw);
  return 0;
}

int Text_Lines::gets(std::string* line, size_t n) {
  if (pos_ >= text_.size()) return -1;
  // Like fgets: at most n - 1 characters, and never past the line feed.
  size_t limit = n > 0 ? n - 1 : 0;
  size_t start = pos_;
  while (pos_ < text_.size() && pos_ - start < limit) {
    if (text_[pos_++] == '\n') break;
  }
  std::string got = text_.substr(start, pos_ - start);
  size_t cut = got.find_first_of("\r\n");
  if (cut != std::string::npos) got.resize(cut);
  *line = got;
  return 0;
}

}  // namespace import
