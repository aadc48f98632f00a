// Path and file helpers: trailing directory separators, changing into a
// (created if missing) directory, emptying a directory by a DOS name pattern,
// reading text lines, and building a file name from defaults.
//
// Directories use '/', and configured directories end with one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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

// A text file read line by line the DOS text-mode way: a carriage return
// directly before a line feed is dropped (the pair is one line end), and a
// 0x1A byte ends the file.  The bytes come from a file, read through a 4 KB
// buffer and never whole (a packet may hold a text file of any size), or from
// a string held in memory.
class TextFile {
 public:
  TextFile() = default;
  // Reads the raw bytes of a text file held in memory.
  explicit TextFile(std::string raw) : chunk_(std::move(raw)) {}
  TextFile(TextFile&&) = default;
  TextFile& operator=(TextFile&&) = default;

  // Reads the file at path from its start.  0, or the errno value of the
  // failed open (the reader is then left as it was).
  int open(const std::string& path);
  void close();
  bool is_open() const { return from_file_ && file_.is_open(); }
  // Back to the first byte; a read error is forgotten.
  void rewind();
  // Next character after the translation, or -1 at end of file (or 0x1A)
  // and -2 on a read error.
  int get();

 private:
  static constexpr size_t kBlock = 4096;

  // Next byte as stored, -1 when the bytes run out, -2 on a read error.
  int raw_get();

  platform::File file_;
  std::string chunk_;     // all the bytes (memory), or the file's current block
  size_t pos_ = 0;        // next byte of chunk_
  int64_t file_pos_ = 0;  // file offset of the byte after chunk_
  bool from_file_ = false;
  bool ended_ = false;    // 0x1A seen or the bytes ran out
  int error_ = 0;
};

// Reads one line of at most n - 1 characters into buf and cuts it at the
// first carriage return and the first line feed, so buf holds the line
// without its end.  The rest of a longer line is left for the next read.
// 0 when a line was read; -1 at end of file (a 0x1A byte counts as the end)
// or on a read error, with buf left as it was.
int fgets_n(char* buf, int n, TextFile& file);
// The same read with the line stored in *line.
int fgets_n(std::string* line, size_t n, TextFile& file);

// Builds a file name: name's directory (or defaultDir when it has none),
// its base name, ".", and its own extension (or defaultExt, given without a
// dot, when it has none).  -1 when name holds no base name.
//   ("/up/", "REP", "MYBBS")        -> "/up/MYBBS.REP"
//   ("/up/", "REP", "/x/MYBBS.ZIP") -> "/x/MYBBS.ZIP"
int ExpandFile(const std::string& defaultDir, std::string* out, const std::string& defaultExt,
               const std::string& name);
