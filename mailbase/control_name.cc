// The door's control name kept per BBS.
#include "mailbase/control_name.h"

#include <cerrno>

#include "mailbase/reader_link.h"
#include "platform/file.h"
#include "util/paths.h"

namespace {

// Writing and reading both pass the name through Clean, so text altered in the file comes back
// under the same limits as a name stored here, and a name that cleans to nothing removes the file.
constexpr size_t kNameMax = 45;  // the longest name a message record holds
constexpr char kFileName[] = "DOORCTL.SK2";

// Control characters dropped, blanks trimmed, cut to kNameMax.
std::string Clean(const std::string& raw) {
  std::string s;
  for (char c : raw) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) s.push_back(c);
  }
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  s = s.substr(b, kNameMax);
  // The cut can end on a blank, so the right side is trimmed after it; the first character is not
  // blank, so the search finds one.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

std::string MB_ControlNameFile(const char* id) { return std::string(SK2_SKDir()) + id + "/" + kFileName; }

int MB_WriteControlName(const char* id, const std::string& name) {
  const std::string path = MB_ControlNameFile(id);
  const std::string clean = Clean(name);
  if (clean.empty()) {
    int err = platform::remove_file(path);
    // A file that was already absent counts as success, since no name is kept either way.
    return err == ENOENT ? 0 : err;
  }
  const std::string line = clean + "\r\n";
  return platform::write_file_atomic(path, line.data(), line.size());
}

std::string MB_ReadControlName(const char* id) {
  TextFile file;
  if (file.open(MB_ControlNameFile(id)) != 0) return std::string();
  std::string line;
  if (fgets_n(&line, kNameMax + 1, file) != 0) return std::string();
  return Clean(line);
}
