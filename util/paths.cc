// Path and file helpers (see paths.h).
#include "util/paths.h"

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dir.h"

// Trims and adds directory slashes, matches and deletes files by pattern, reads text lines and
// assembles file names. del_files enters its directory through Change_Dirs, works on names
// relative to it, then returns to the directory it started in. Lines flow from raw_get, which
// supplies stored bytes block by block, through get, which translates line ends, to read_line,
// which both fgets_n forms share. A TextFile carries its position, end and error state between
// calls, so successive reads continue where the last one stopped.
void RemoveBackslash(std::string& path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
}

void RemoveBackslash(char* path) {
  size_t n = std::strlen(path);
  while (n > 0 && path[n - 1] == '/') path[--n] = '\0';
}

void AddBackslash(std::string& path) {
  RemoveBackslash(path);
  path += '/';
}

bool AddBackslash(char* path, size_t size) {
  size_t n = strnlen(path, size);
  if (n == size) return false;  // no terminator inside the buffer
  size_t kept = n;
  while (kept > 0 && path[kept - 1] == '/') --kept;
  // Room is needed for the slash and the terminator: "/up//" keeps 3 characters and needs 5 bytes.
  // Nothing has been written yet, so a refusal leaves the buffer intact.
  if (kept + 2 > size) return false;
  path[kept] = '/';
  path[kept + 1] = '\0';
  return true;
}

int Change_Dirs(const std::string& path) {
  std::string trimmed = path;
  RemoveBackslash(trimmed);
  if (trimmed.empty()) {
    // The root: change into it, but it never compares equal to its trimmed form.
    if (!path.empty()) platform::change_directory(path);
    return 1;
  }
  platform::make_directory(trimmed);  // "exists" and other errors are ignored
  return platform::change_directory(trimmed) == 0 ? 0 : 1;
}

bool fcb_match(const std::string& pattern11, const std::string& name) {
  if (pattern11.size() != 11) return false;
  // Tested before the name is split, so names too long for 8+3 still match.
  if (pattern11.find_first_not_of('?') == std::string::npos) return true;
  std::string base = name, ext;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // "A.C" becomes "A", seven blanks, "C" and two blanks, lining up with the pattern's 11
  // positions.
  std::string padded = base + std::string(8 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
  for (size_t i = 0; i < 11; ++i) {
    if (pattern11[i] == '?') continue;
    if (std::toupper(static_cast<unsigned char>(pattern11[i])) !=
        std::toupper(static_cast<unsigned char>(padded[i])))
      return false;
  }
  return true;
}

int del_files(const std::string& dir, const std::string& pattern) {
  std::string back;
  bool have_back = platform::current_directory(&back) == 0;
  int result = -1;
  if (Change_Dirs(dir) == 0) {
    std::vector<std::string> names;
    platform::list_files(".", "*.*", &names);
    int deleted = 0;
    for (const std::string& name : names) {
      // Length alone picks the matcher: "*.NDX" has 5 characters and goes to dos_match.
      bool match = pattern.size() == 11 ? fcb_match(pattern, name) : platform::dos_match(pattern, name);
      if (match && platform::remove_file(name) == 0) ++deleted;
    }
    // Only successful removals count, so 255 also results when files matched but none could be
    // removed.
    result = deleted > 0 ? 0 : 255;
  }
  if (have_back) platform::change_directory(back);
  return result;
}

int TextFile::open(const std::string& path) {
  platform::File f;
  int err = f.open(path, platform::OpenMode::Read);
  if (err != 0) return err;
  file_ = std::move(f);
  from_file_ = true;
  // Must follow from_file_ = true, since rewind drops the old chunk and file offset only for a
  // file.
  rewind();
  return 0;
}

void TextFile::close() {
  file_.close();
  from_file_ = false;
  chunk_.clear();
  pos_ = 0;
  ended_ = true;
}

void TextFile::rewind() {
  pos_ = 0;
  ended_ = false;
  error_ = 0;
  // For a text in memory chunk_ is the only copy, so it is kept.
  if (from_file_) {
    chunk_.clear();
    file_pos_ = 0;
  }
}

int TextFile::raw_get() {
  if (pos_ >= chunk_.size()) {
    if (!from_file_) return -1;
    chunk_.resize(kBlock);
    size_t done = 0;
    error_ = file_.read_at(file_pos_, chunk_.data(), kBlock, &done);
    chunk_.resize(error_ ? 0 : done);
    pos_ = 0;
    if (error_) return -2;
    // Advances by the bytes actually read: a 5000-byte file can arrive as 4096, then 904, then 0,
    // which is the end.
    file_pos_ += static_cast<int64_t>(done);
    if (done == 0) return -1;
  }
  return static_cast<unsigned char>(chunk_[pos_++]);
}

int TextFile::get() {
  if (ended_) return -1;
  if (error_) return -2;
  int c = raw_get();
  if (c == -2) return -2;
  if (c == -1 || c == 0x1A) {
    ended_ = true;
    return -1;
  }
  if (c == '\r') {
    // The following byte may open the next block; stepping back over it
    // stays inside that block.
    int next = raw_get();
    if (next == '\n') return '\n';  // CR LF is one line end
    // If the look-ahead met the end or an error instead, the carriage return is still delivered
    // and the next call reports the condition.
    if (next >= 0) --pos_;           // the byte stays for the next read
  }
  return c;
}

namespace {

// At most n - 1 characters, never past the line feed, cut at the first
// carriage return or line feed.  -1 (line untouched) when nothing was read
// or the read failed.
int read_line(std::string* line, size_t n, TextFile& file) {
  if (n < 2) return -1;
  std::string got;
  // The line feed counts towards the limit: with n = 5, "abcd" fills the line and its line feed is
  // read next time as an empty line.
  while (got.size() < n - 1) {
    int c = file.get();
    if (c == -2) return -1;
    if (c == -1) break;
    got += static_cast<char>(c);
    if (c == '\n') break;
  }
  // A blank line still holds its line feed here, so empty means the end was reached.
  if (got.empty()) return -1;
  size_t cut = got.find_first_of("\r\n");
  if (cut != std::string::npos) got.resize(cut);
  *line = std::move(got);
  return 0;
}

}  // namespace

int fgets_n(char* buf, int n, TextFile& file) {
  // Checked before the cast, which would turn a negative n into a huge size.
  if (n < 2) return -1;
  std::string line;
  if (read_line(&line, static_cast<size_t>(n), file) != 0) return -1;
  std::memcpy(buf, line.data(), line.size());
  buf[line.size()] = '\0';
  return 0;
}

int fgets_n(std::string* line, size_t n, TextFile& file) { return read_line(line, n, file); }

int ExpandFile(const std::string& defaultDir, std::string* out, const std::string& defaultExt,
               const std::string& name) {
  size_t slash = name.rfind('/');
  // The slash stays on because the parts are joined without one; defaultDir must therefore bring
  // its own.
  std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string base = file, ext;
  bool has_ext = false;
  size_t dot = file.rfind('.');
  if (dot != std::string::npos) {
    base = file.substr(0, dot);
    ext = file.substr(dot + 1);
    // Kept apart from ext so that "MYBBS." retains its empty extension instead of getting the
    // default.
    has_ext = true;
  }
  if (base.empty()) return -1;
  *out = (dir.empty() ? defaultDir : dir) + base + "." + (has_ext ? ext : defaultExt);
  return 0;
}
