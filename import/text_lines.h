// Line-by-line reading of the small text files inside a packet (CONTROL.DAT,
// DOOR.ID), the way the reader has always read them: the file is taken in DOS
// text mode (a carriage return before a line feed is dropped, a 0x1A byte ends
// the file), and each read takes a buffer size n and keeps at most n - 1
// characters of the current line, leaving the rest of a longer line for the
// next read.  At end of file a read fails and leaves the buffer as it was.
//
// Files are read through a small buffer, never whole: a packet may hold a
// control file of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace import {

class Text_Lines {
 public:
  Text_Lines() = default;
  // Reads the raw bytes of a text file held in memory.
  explicit Text_Lines(std::string raw) : chunk_(std::move(raw)) {}
  Text_Lines(Text_Lines&&) = default;
  Text_Lines& operator=(Text_Lines&&) = default;

  // Reads the file at path from its start; returns 0 or the errno value of
  // the failure.
  int open(const std::string& path);

  // One read with a buffer of n bytes (n >= 2): on success *line becomes the
  // text read, cut at its first carriage return or line feed, and 0 is
  // returned; at end of file (or after a read error) -1 is returned and
  // *line is not touched.
  int gets(std::string* line, size_t n);

  // Back to the first line.
  void rewind();

 private:
  static constexpr size_t kChunk = 4096;

  // Next raw byte, or -1 at the end of the bytes.
  int raw_get();
  // Next character after the text-mode translation, or -1 at end of file.
  int get();

  std::string chunk_;        // the bytes held: all of them, or the file's current block
  size_t pos_ = 0;           // next byte of chunk_
  bool from_file_ = false;
  platform::File file_;
  int64_t file_pos_ = 0;     // file offset of the byte after chunk_
  bool ended_ = false;       // 0x1A seen or the bytes ran out
};

}  // namespace import
