// The work directory's guard (see work_guard.h).  Paths are compared after
// links and "." / ".." are resolved, and without regard to case, as the
// interactive reader sees them.
#include "import/work_guard.h"

#include <filesystem>
#include <strings.h>
#include <system_error>

#include "platform/dir.h"

namespace import {

namespace {

namespace fs = std::filesystem;

std::string resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path.empty() ? "." : path, ec), ec);
  std::string s = ec ? path : p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// True when dir is inner itself or one of its parents.
bool holds(const std::string& dir, const std::string& inner) {
  if (same(dir, inner) || dir == "/") return true;
  return inner.size() > dir.size() && inner[dir.size()] == '/' && same(dir, inner.substr(0, dir.size()));
}

}  // namespace

std::string Work_Directory_Refusal(const std::string& work, const std::string& home,
                                   const std::vector<std::string>& bbs_dirs) {
  const std::string w = resolved(work);
  if (w == "/") return "it is the root directory";
  if (holds(w, resolved(home))) return "it is the home directory or holds it";
  for (const std::string& d : bbs_dirs) {
    if (holds(w, resolved(d))) return "it is the directory of a BBS or holds one";
  }
  std::string found;
  // A directory of the home named like a BBS record is that BBS's, listed or not.
  const std::string parent = w.substr(0, w.find_last_of('/') == 0 ? 1 : w.find_last_of('/'));
  if (same(parent, resolved(home)) && platform::find_file_nocase(home.empty() ? "." : home,
                                                                platform::base_name(w) + ".CFG", &found) == 0) {
    return "it is the directory of a BBS";
  }
  for (const char* name : {"MAIL.dat", "MAIL.idx", "AREAS.dat", "AREAS.idx", "CONFIG.SK2", "BBSLIST.SK2"}) {
    if (platform::find_file_nocase(w, name, &found) == 0) return "it holds a mail base";
  }
  return {};
}

}  // namespace import
