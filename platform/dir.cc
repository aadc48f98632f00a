// POSIX implementation of the directory layer.
#include "platform/dir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Compares one part, base or extension, without regard to case. Since '*' accepts at once,
// whatever follows it in the same part is ignored: "A*B" matches "AXC".
bool part_match(const std::string& pat, const std::string& s) {
  size_t i = 0;
  for (size_t p = 0; p < pat.size(); ++p) {
    char c = pat[p];
    if (c == '*') return true;
    if (c == '?') {
      if (i < s.size()) ++i;
      continue;
    }
    if (i >= s.size() || std::toupper(static_cast<unsigned char>(c)) !=
                             std::toupper(static_cast<unsigned char>(s[i])))
      return false;
    ++i;
  }
  return i == s.size();
}

// "A.B.TXT" gives "A.B" and "TXT". A name without a dot gets an empty extension, which '*' still
// matches.
void split_ext(const std::string& s, std::string* base, std::string* ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) {
    *base = s;
    ext->clear();
  } else {
    *base = s.substr(0, dot);
    *ext = s.substr(dot + 1);
  }
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

bool dos_match(const std::string& pattern, const std::string& name) {
  // The eleven '?' hold no dot, so the split below would give an empty extension pattern and
  // reject a name such as "MAIL.DAT".
  if (pattern == "*.*" || pattern == "???????????") return true;
  std::string pb, pe, nb, ne;
  split_ext(pattern, &pb, &pe);
  split_ext(name, &nb, &ne);
  return part_match(pb, nb) && part_match(pe, ne);
}

int list_files(const std::string& dir, const std::string& pattern, std::vector<std::string>* out) {
  out->clear();
  std::unique_ptr<DIR, DirCloser> d(opendir(dir.empty() ? "." : dir.c_str()));
  if (!d) return errno;
  while (dirent* e = readdir(d.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is listed; a dangling link, or an
    // entry that has vanished since readdir, is skipped.
    if (stat(join_path(dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (dos_match(pattern, name)) out->push_back(name);
  }
  // readdir promises no order; sorting by byte value makes the result repeatable.
  std::sort(out->begin(), out->end());
  return 0;
}

int find_file_nocase(const std::string& dir, const std::string& name, std::string* out) {
  std::unique_ptr<DIR, DirCloser> d(opendir(dir.empty() ? "." : dir.c_str()));
  if (!d) return errno;
  std::string exact;
  std::string folded;
  while (dirent* e = readdir(d.get())) {
    std::string entry = e->d_name;
    if (entry.size() != name.size()) continue;
    if (entry == name) {
      exact = entry;
      break;
    }
    bool same = std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
      return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    // An exact match ends the search; otherwise the smallest name in byte order wins, whatever
    // order readdir gives. Looking for "mail.dat" among "Mail.dat" and "MAIL.DAT" finds
    // "MAIL.DAT".
    if (same && (folded.empty() || entry < folded)) folded = entry;
  }
  const std::string& found = exact.empty() ? folded : exact;
  if (found.empty()) return ENOENT;
  *out = join_path(dir, found);
  return 0;
}

int make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int directory_writable(const std::string& path) {
  // Adding or removing entries needs search permission as well as write permission. AT_EACCESS
  // tests the effective ids instead of the real ones.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int change_directory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

int current_directory(std::string* out) {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return errno;
  *out = buf;
  return 0;
}

int remove_directory(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

std::string join_path(const std::string& dir, const std::string& name) {
  // An empty dir means the current directory, as in the opendir calls above; adding '/' would turn
  // the name into a root path.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string base_name(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace platform
