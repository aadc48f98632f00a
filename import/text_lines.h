// Line-by-line reading of the small text files inside a packet (CONTROL.DAT,
// DOOR.ID), the way the reader has always read them: the file is taken in DOS
// text mode (a carriage return before a line feed is dropped, a 0x1A byte ends
// the file), and each read takes a buffer size n and keeps at most n - 1
// characters of the current line, leaving the rest of a longer line for the
// next read.  At end of file a read fails and leaves the buffer as it was.
#pragma once

#include <cstddef>
#include <string>

namespace import {

class Text_Lines {
 public:
  Text_Lines() = default;
  // Takes the raw bytes of a text file.
  explicit Text_Lines(const std::string& raw);

  // Reads the file at path; returns 0 or the errno value of the failure.
  int open(const std::string& path);

  // One read with a buffer of n bytes (n >= 1): on success *line becomes the
  // text read, cut at its first carriage return or line feed, and 0 is
  // returned; at end of file -1 is returned and *line is not touched.
  int gets(std::string* line, size_t n);

  // Back to the first line.
  void rewind() { pos_ = 0; }
  bool at_end() const { return pos_ >= text_.size(); }

 private:
  std::string text_;  // contents after the text-mode translation
  size_t pos_ = 0;
};

}  // namespace import
