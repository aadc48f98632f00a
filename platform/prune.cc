// POSIX implementation of the directory pruning: a walk with openat and
// fstatat(AT_SYMLINK_NOFOLLOW), so nothing outside the directory is reached
// through a link, and unlinkat for the removal.  The walk stays on the file
// system of the directory it starts in.
#include "platform/prune.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void keep_first(int* first, int err) {
  if (*first == 0) *first = err;
}

// Walks the directory open as fd (taken over) and removes its entries:
// every one, or with keep_regular all but the regular files.  Subdirectories
// are emptied first.  Names removed go to *removed when given.
int prune(int fd, bool keep_regular, std::vector<std::string>* removed) {
  struct stat top;
  if (::fstat(fd, &top) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    return err;
  }
  int first = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      keep_first(&first, errno);
      continue;
    }
    if (keep_regular && S_ISREG(st.st_mode)) continue;
    // Another file system mounted here is never emptied.
    if (st.st_dev != top.st_dev) {
      keep_first(&first, EXDEV);
      continue;
    }
    int flags = 0;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        keep_first(&first, errno);
        continue;
      }
      keep_first(&first, prune(sub, false, nullptr));
      flags = AT_REMOVEDIR;
    }
    if (::unlinkat(::dirfd(d), name.c_str(), flags) != 0) {
      keep_first(&first, errno);
      continue;
    }
    if (removed) removed->push_back(name);
  }
  ::closedir(d);
  return first;
}

}  // namespace

int remove_non_regular(const std::string& dir, std::vector<std::string>* removed) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  return prune(fd, true, removed);
}

}  // namespace platform
