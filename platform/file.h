// Files as the operating system gives them: an owning handle with positioned
// and sequential transfers, and the whole-file operations (exists, length,
// rename, remove, time stamps).
//
// Every call returns 0 on success or the errno value of the failure (never
// -1); ENOENT is kept apart from I/O errors so callers can tell "not found"
// from a failed disk.  Short transfers are reported through the byte count,
// not as an error.  Handles are opened with O_CLOEXEC and calls retry EINTR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

enum class OpenMode {
  Read,           // existing file, read only
  ReadWrite,      // existing file, read and write
  CreateTruncate, // create or empty, read and write
  CreateKeep,     // create if missing, keep contents, read and write
  Append,         // create if missing, every write goes to the end
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens path; on failure the handle stays closed and errno's value is returned.
  int open(const std::string& path, OpenMode mode);
  // Closes the handle (a closed handle is fine); returns the close error.
  int close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Positioned transfers: *done receives the bytes moved (may be short at end
  // of file).  They do not move the sequential position.
  int read_at(int64_t pos, void* buf, size_t len, size_t* done);
  int write_at(int64_t pos, const void* buf, size_t len, size_t* done);
  // Sequential transfers from the current position.
  int read(void* buf, size_t len, size_t* done);
  int write(const void* buf, size_t len, size_t* done);
  // Moves the sequential position to pos from the start.
  int seek(int64_t pos);
  int length(int64_t* out) const;
  int truncate(int64_t len);
  int sync();

 private:
  int fd_ = -1;
};

// Reads a whole file into out; returns 0 or errno.
int read_file(const std::string& path, std::string* out);
// Writes data to a temporary file beside path and renames it into place, so a
// crash leaves either the old or the new contents, never a mix.
int write_file_atomic(const std::string& path, const void* data, size_t len);

bool file_exists(const std::string& path);       // a regular file
bool directory_exists(const std::string& path);  // a directory
int file_length(const std::string& path, int64_t* out);
int remove_file(const std::string& path);
int rename_file(const std::string& from, const std::string& to);
// Modification time as local broken-down time.
int file_time(const std::string& path, std::tm* out);
// Modification time in whole seconds since the epoch.
int file_mtime(const std::string& path, std::time_t* out);
int set_file_time(const std::string& path, std::time_t when);

// What the file system tells of a file without reading it: enough to see
// that a file was changed, replaced or restored since it was last looked at.
struct FileIdentity {
  int64_t size = 0;
  int64_t mtimeSeconds = 0;  // modification time since the epoch
  int64_t mtimeNanos = 0;    // and its nanoseconds (the file system's resolution)
  int64_t ctimeSeconds = 0;  // status change time: set by every write and by
  int64_t ctimeNanos = 0;    // every change of the times, never set by a program
  uint64_t inode = 0;
  uint64_t device = 0;
  bool operator==(const FileIdentity&) const = default;
  // True when this file's modification time is after other's last change
  // (its status change time, never before its modification time).
  bool modified_after(const FileIdentity& other) const {
    return mtimeSeconds != other.ctimeSeconds ? mtimeSeconds > other.ctimeSeconds : mtimeNanos > other.ctimeNanos;
  }
};
int file_identity(const std::string& path, FileIdentity* out);
// Sets the modification time of path to now, by the file system's own clock
// (the one its writes are stamped with).
int touch_file(const std::string& path);

}  // namespace platform
