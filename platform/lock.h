// Advisory locks between processes on a lock file (flock): shared for
// readers, exclusive for writers.  The lock belongs to the open handle, so it
// ends when the handle is closed or the process ends, however it ends.
#pragma once

#include <string>

namespace platform {

enum class LockKind { Shared, Exclusive };

class File_Lock {
 public:
  File_Lock() = default;
  ~File_Lock() { unlock(); }
  File_Lock(const File_Lock&) = delete;
  File_Lock& operator=(const File_Lock&) = delete;

  // Opens path (created when missing; opened for reading only when it
  // cannot be created or written) and takes the lock without waiting.
  // Returns 0 when held, EWOULDBLOCK when another handle holds a lock that
  // conflicts, or the errno value of the failed open or lock.
  int try_lock(const std::string& path, LockKind kind);
  // Releases the lock and closes the handle (nothing when none is held).
  void unlock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
