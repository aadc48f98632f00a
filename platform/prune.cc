// POSIX implementation of the directory pruning: a walk with openat and
// fstatat(AT_SYMLINK_NOFOLLOW), so nothing outside the directory is reached
// through a link, and unlinkat for the removal.
#include "platform/prune.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct Dir {
  DIR* d = nullptr;
  ~Dir() {
    if (d) ::closedir(d);
  }
};

void keep_first(int* first, int err) {
  if (*first == 0) *first = err;
}

// Removes everything inside the directory open as fd (taken over).
int empty_tree(int fd) {
  Dir dir;
  dir.d = ::fdopendir(fd);
  if (!dir.d) {
    int err = errno;
    ::close(fd);
    return err;
  }
  int first = 0;
  while (dirent* e = ::readdir(dir.d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(dir.d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      keep_first(&first, errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(::dirfd(dir.d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        keep_first(&first, errno);
        continue;
      }
      keep_first(&first, empty_tree(sub));
      if (::unlinkat(::dirfd(dir.d), name.c_str(), AT_REMOVEDIR) != 0) keep_first(&first, errno);
    } else if (::unlinkat(::dirfd(dir.d), name.c_str(), 0) != 0) {
      keep_first(&first, errno);
    }
  }
  return first;
}

}  // namespace

int remove_non_regular(const std::string& dir, std::vector<std::string>* removed) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  Dir top;
  top.d = ::fdopendir(fd);
  if (!top.d) {
    int err = errno;
    ::close(fd);
    return err;
  }
  int first = 0;
  while (dirent* e = ::readdir(top.d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(top.d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      keep_first(&first, errno);
      continue;
    }
    if (S_ISREG(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(::dirfd(top.d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        keep_first(&first, errno);
        continue;
      }
      keep_first(&first, empty_tree(sub));
      if (::unlinkat(::dirfd(top.d), name.c_str(), AT_REMOVEDIR) != 0) {
        keep_first(&first, errno);
        continue;
      }
    } else if (::unlinkat(::dirfd(top.d), name.c_str(), 0) != 0) {
      keep_first(&first, errno);
      continue;
    }
    if (removed) removed->push_back(name);
  }
  return first;
}

}  // namespace platform
