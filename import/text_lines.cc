// DOS text-mode line reader for packet control files.
#include "import/text_lines.h"

namespace import {

int Text_Lines::open(const std::string& path) {
  platform::File f;
  int err = f.open(path, platform::OpenMode::Read);
  if (err != 0) return err;
  file_ = std::move(f);
  from_file_ = true;
  rewind();
  return 0;
}

void Text_Lines::rewind() {
  pos_ = 0;
  ended_ = false;
  if (from_file_) {
    chunk_.clear();
    file_pos_ = 0;
  }
}

int Text_Lines::raw_get() {
  if (pos_ >= chunk_.size()) {
    if (!from_file_) return -1;
    chunk_.resize(kChunk);
    size_t done = 0;
    if (file_.read_at(file_pos_, chunk_.data(), kChunk, &done) != 0) done = 0;  // an error ends the text
    chunk_.resize(done);
    file_pos_ += static_cast<int64_t>(done);
    pos_ = 0;
    if (done == 0) return -1;
  }
  return static_cast<unsigned char>(chunk_[pos_++]);
}

int Text_Lines::get() {
  if (ended_) return -1;
  int c = raw_get();
  if (c < 0 || c == 0x1A) {
    ended_ = true;
    return -1;
  }
  if (c == '\r') {
    int next = raw_get();
    if (next == '\n') return '\n';  // CR LF is one line end
    if (next >= 0) --pos_;          // the byte stays for the next read
  }
  return c;
}

int Text_Lines::gets(std::string* line, size_t n) {
  // Like fgets: at most n - 1 characters, and never past the line feed.
  size_t limit = n > 1 ? n - 1 : 1;
  std::string got;
  while (got.size() < limit) {
    int c = get();
    if (c < 0) break;
    got.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (got.empty()) return -1;
  size_t cut = got.find_first_of("\r\n");
  if (cut != std::string::npos) got.resize(cut);
  *line = got;
  return 0;
}

}  // namespace import
