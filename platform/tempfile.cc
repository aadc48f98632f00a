// mkstemps-based temporary file creation.
#include "platform/tempfile.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace platform {

// Lets mkstemps pick the name and create the file, then closes it, so the caller must reopen it by
// name.
int create_temp_file(const std::string& dir, const std::string& prefix, const std::string& suffix,
                     std::string* name) {
  std::string path = dir + prefix + "XXXXXX" + suffix;
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  // The suffix length, 4 for ".tmp", tells mkstemps how far before the end the X's stop.
  int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return errno;
  ::close(fd);
  *name = std::string(buf.data() + dir.size());
  return 0;
}

}  // namespace platform
