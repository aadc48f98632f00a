// Path and file helpers: trailing directory separators, changing into a
// (created if missing) directory, emptying a directory by a DOS name pattern,
// reading text lines, and building a file name from defaults.
//
// Directories use '/', and configured directories end with one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/file.h"

// Removes every trailing '/'.
void RemoveBackslash(std::string& path);
void RemoveBackslash(char* path);
// Removes every trailing '/' and appends exactly one.
void AddBackslash(std::string& path);
// In a buffer of size bytes; false (path untouched) when the result would
// not fit.
bool AddBackslash(char* path, size_t size);

// Creates path if missing (an error is ignored) and changes into it.
// 0 when the current directory is now path.  The root directory trims to
// nothing and always reports failure (non-zero), although the change took
// place.
int Change_Dirs(const std::string& path);

// Deletes the regular files of dir that match pattern: the 11-character
// blank-padded 8+3 form ("???????????" is every file; "MESSAGESDAT" is
// MESSAGES.DAT), or an ordinary DOS pattern ("*.NDX").  Returns 0 when files
// were deleted, 255 when none matched, -1 when dir cannot be reached (nothing
// deleted).  dir is created when missing; the current directory is the same
// afterwards.
int del_files(const std::string& dir, const std::string& pattern);

// True when name matches the 11-character 8+3 pattern ('?' any character,
// blank padding included; case ignored).  Names that do not fit 8+3 only
// match the all-'?' pattern.
bool fcb_match(const std::string& pattern11, const std::string& name);

// A text file read line by line, the DOS text-mode way: a 0x1A byte ends it.
class TextFile {
 public:
  // 0 or the errno value of the failed open.
  int open(const std::string& path);
  void close() { file_.close(); }
  bool is_open() const { return file_.is_open(); }
  // Next byte, or -1 at end of file (or 0x1A) and -2 on a read error.
  int get();

 private:
  platform::File file_;
  unsigned char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

// Reads one line of at most n - 1 characters into buf and cuts it at the
// first carriage return and the first line feed, so buf holds the line
// without its end.  The rest of a longer line is left for the next read.
// 0 when a line was read; -1 at end of file (a 0x1A byte counts as the end)
// or on a read error, with buf left as it was.
int fgets_n(char* buf, int n, TextFile& file);
int fgets_n(char* buf, int n, std::FILE* file);

// Builds a file name: name's directory (or defaultDir when it has none),
// its base name, ".", and its own extension (or defaultExt, given without a
// dot, when it has none).  -1 when name holds no base name.
//   ("/up/", "REP", "MYBBS")        -> "/up/MYBBS.REP"
//   ("/up/", "REP", "/x/MYBBS.ZIP") -> "/x/MYBBS.ZIP"
int ExpandFile(const std::string& defaultDir, std::string* out, const std::string& defaultExt,
               const std::string& name);
