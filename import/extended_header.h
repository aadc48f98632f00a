// The full addressee, sender and subject of a message, which the 25-character
// fields of its QWK header may cut short.  Systems of today give them in two
// ways, either or both:
//
// Extended header lines at the top of the message text, one per value:
//     To: <full addressee>
//     From: <full sender>
//     Subject: <full subject>
// (the key in any case, the value after the colon trimmed).  The lines may
// stand among kludge lines, "@" and a name with a colon (@MSGID:, @REPLY:,
// @TZ: ...); the run of such lines at the top of the text is the message's
// header.  The
// extended lines leave the text, the kludge lines stay.  A blank line that
// parted the header from the body goes with it when nothing of the header is
// left above it.
//
// HEADERS.DAT, a text file of sections, one per message, in the manner of an
// INI file:
//     [<byte offset of the message's header block in MESSAGES.DAT>]
//     <key>: <value>          (or <key>=<value>)
// Keys, in any case: To or Recipient; From, Sender or Author; Subject or
// Subj.  Other keys and lines are ignored.  The offsets are decimal or
// hexadecimal: one base serves the whole file, the one under which more
// section names are offsets a message can have (a whole number of 128-byte
// blocks past block 0); a name beginning "0x" is hexadecimal, and at a tie
// the base is decimal.
//
// A value of HEADERS.DAT wins over an extended line; an empty value gives
// nothing.  Values in UTF-8 are taken into code page 437 (import/charset.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "util/paths.h"

namespace import {

// Full values of one message; an empty value was not given.
struct Full_Header {
  std::string to;
  std::string from;
  std::string subject;
  bool empty() const { return to.empty() && from.empty() && subject.empty(); }
};

// Takes the extended header lines from the top of a message text (lines
// ended by '\n', in code page 437) into *out, where out does not have a value
// yet; the text closes up over them.  Returns the new length.
size_t Take_Extended_Lines(char* text, size_t len, Full_Header* out);

// The values of HEADERS.DAT by message offset.
class Headers_Dat {
 public:
  // Reads the file; 0, or the errno value of the failed open.
  int load(const std::string& path);
  // Reads the file's lines.
  void load(TextFile& lines);
  // The values given for the message whose header block is at offset, or
  // nullptr.
  const Full_Header* find(int64_t offset) const;
  size_t size() const { return by_offset_.size(); }

 private:
  std::map<int64_t, Full_Header> by_offset_;
};

}  // namespace import
