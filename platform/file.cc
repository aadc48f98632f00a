// POSIX implementation of the file layer: one place where errno is read for
// file calls, EINTR retried and handles opened close-on-exec.
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

int flags_for(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return O_RDONLY;
    case OpenMode::ReadWrite: return O_RDWR;
    case OpenMode::CreateTruncate: return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::CreateKeep: return O_RDWR | O_CREAT;
    case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

// Loops a transfer until len bytes moved, end of file, or an error.
template <typename Op>
int transfer(Op op, size_t len, size_t* done) {
  // Each call of op gets the count moved so far as its offset: if a 100-byte read yields 60 bytes,
  // the next call asks for 40 at offset 60.
  size_t moved = 0;
  while (moved < len) {
    ssize_t n = op(moved);
    if (n < 0) {
      // An interrupted call moved nothing, so it is repeated at the same offset.
      if (errno == EINTR) continue;
      if (done) *done = moved;
      return errno;
    }
    // End of file is not an error: the result is 0 and only *done shows that fewer than len bytes
    // moved.
    if (n == 0) break;
    moved += static_cast<size_t>(n);
  }
  if (done) *done = moved;
  return 0;
}

}  // namespace

File::~File() { close(); }

// Leaving -1 in the source keeps its destructor from closing the descriptor that now belongs here.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the object's own file.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int File::open(const std::string& path, OpenMode mode) {
  // The old file is closed first, so after a failed open the object holds no file.
  close();
  int fd;
  do {
    fd = ::open(path.c_str(), flags_for(mode) | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  // POSIX lets a directory be opened read-only; refusing it here reports EISDIR at the open
  // instead of at the first read.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  fd_ = fd;
  return 0;
}

int File::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  // The descriptor is given up even when close fails. Linux has released the number by then, and a
  // second close could hit a file opened since.
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

// pread and pwrite leave the file position alone, so the _at calls can be mixed with read, write
// and seek.
int File::read_at(int64_t pos, void* buf, size_t len, size_t* done) {
  if (fd_ < 0) return EBADF;
  auto* p = static_cast<char*>(buf);
  return transfer([&](size_t off) { return ::pread(fd_, p + off, len - off, pos + off); }, len, done);
}

int File::write_at(int64_t pos, const void* buf, size_t len, size_t* done) {
  if (fd_ < 0) return EBADF;
  auto* p = static_cast<const char*>(buf);
  return transfer([&](size_t off) { return ::pwrite(fd_, p + off, len - off, pos + off); }, len, done);
}

int File::read(void* buf, size_t len, size_t* done) {
  if (fd_ < 0) return EBADF;
  auto* p = static_cast<char*>(buf);
  return transfer([&](size_t off) { return ::read(fd_, p + off, len - off); }, len, done);
}

int File::write(const void* buf, size_t len, size_t* done) {
  if (fd_ < 0) return EBADF;
  auto* p = static_cast<const char*>(buf);
  return transfer([&](size_t off) { return ::write(fd_, p + off, len - off); }, len, done);
}

int File::seek(int64_t pos) {
  if (fd_ < 0) return EBADF;
  return ::lseek(fd_, pos, SEEK_SET) < 0 ? errno : 0;
}

int File::length(int64_t* out) const {
  if (fd_ < 0) return EBADF;
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  *out = st.st_size;
  return 0;
}

int File::truncate(int64_t len) {
  if (fd_ < 0) return EBADF;
  return ::ftruncate(fd_, len) == 0 ? 0 : errno;
}

int File::sync() {
  if (fd_ < 0) return EBADF;
  return ::fsync(fd_) == 0 ? 0 : errno;
}

int read_file(const std::string& path, std::string* out) {
  File f;
  if (int rc = f.open(path, OpenMode::Read)) return rc;
  int64_t len = 0;
  if (int rc = f.length(&len)) return rc;
  // The length taken above is the upper limit: bytes appended later are not read, and a file that
  // shrank meanwhile is cut to the bytes actually read below.
  out->assign(static_cast<size_t>(len), '\0');
  size_t done = 0;
  if (int rc = f.read(out->data(), out->size(), &done)) return rc;
  out->resize(done);
  return 0;
}

// The data goes to a temporary file beside the target, which then takes its name. Until the rename
// succeeds the old file stays untouched, and each failure after the open removes the temporary
// file.
int write_file_atomic(const std::string& path, const void* data, size_t len) {
  std::string tmp = path + ".$$$";
  {
    File f;
    if (int rc = f.open(tmp, OpenMode::CreateTruncate)) return rc;
    size_t done = 0;
    int rc = f.write(data, len, &done);
    // transfer returns 0 when a write moves no bytes, so a short count has to be turned into an
    // error here.
    if (rc == 0 && done != len) rc = ENOSPC;
    // Syncing before the rename keeps the new name from pointing at data that has not reached the
    // disk after a crash.
    if (rc == 0) rc = f.sync();
    // Closed by hand because the destructor would drop an error reported by close.
    if (rc == 0) rc = f.close();
    if (rc != 0) {
      ::unlink(tmp.c_str());
      return rc;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int rc = errno;
    ::unlink(tmp.c_str());
    return rc;
  }
  return 0;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int file_length(const std::string& path, int64_t* out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  *out = st.st_size;
  return 0;
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int file_time(const std::string& path, std::tm* out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  std::time_t t = st.st_mtime;
  if (!localtime_r(&t, out)) return EINVAL;
  return 0;
}

int file_mtime(const std::string& path, std::time_t* out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  *out = st.st_mtime;
  return 0;
}

int set_file_time(const std::string& path, std::time_t when) {
  // Access and modification time are both set, in whole seconds.
  struct timeval tv[2] = {{when, 0}, {when, 0}};
  return ::utimes(path.c_str(), tv) == 0 ? 0 : errno;
}

// Size and modification time can be equal after a change, since set_file_time can put the time
// back. The change time moves even then, and a file replaced by rename shows another inode.
int file_identity(const std::string& path, FileIdentity* out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  out->size = st.st_size;
  out->mtimeSeconds = st.st_mtim.tv_sec;
  out->mtimeNanos = st.st_mtim.tv_nsec;
  out->ctimeSeconds = st.st_ctim.tv_sec;
  out->ctimeNanos = st.st_ctim.tv_nsec;
  out->inode = st.st_ino;
  out->device = st.st_dev;
  return 0;
}

int touch_file(const std::string& path) {
  // Null times mean now for both stamps. The file must exist: unlike the touch command, this gives
  // ENOENT instead of creating it.
  return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0 ? 0 : errno;
}

}  // namespace platform
