// Reader of a QWK reply file (<ID>.MSG), for the tests and tools that check
// what the reply export wrote.  The layout, in 128-byte blocks:
//
//   BLOCK  CONTENT
//   0      the BBS identifier, blank-padded (no terminator)
//   1      header of the first message (PCB12_Header, see format.h); its
//          Blocks field counts this header and the text blocks after it
//   2..    the message's text blocks: lines ended by 0xE3, the last block
//          padded with blanks
//   ...    the next header, and so on to the end of the file
//
// The reader trusts nothing in the file: a size that is not a whole number of
// blocks, a Blocks field that is not a number of at least 1, or one that runs
// past the end of the file is reported as an error.
#pragma once

#include <string>
#include <vector>

#include "qwk/format.h"

namespace qwk {

struct Reply_Message {
  PCB12_Header header;  // as stored
  std::string blocks;   // the text blocks, (Blocks - 1) * 128 bytes as stored

  std::string status() const { return std::string(1, header.Status); }
  std::string to() const { return Field_Text(header.To, sizeof header.To); }
  std::string from() const { return Field_Text(header.From, sizeof header.From); }
  std::string subject() const { return Field_Text(header.Subj, sizeof header.Subj); }
  unsigned conference() const { return Conference_Word(header); }
  long blocks_field() const { return Header_Blocks(header); }
  // The text with '\n' line ends and without the padding blanks.
  std::string text() const { return Decode_Text(blocks); }
};

struct Reply_File {
  std::string block0;  // the first block as stored
  std::string bbs_id;  // the first block without its padding
  std::vector<Reply_Message> messages;
};

// Splits the bytes of a reply file.  True when the whole file was read;
// otherwise *error says where it stopped (out holds what came before).
bool Read_Reply_File(const std::string& bytes, Reply_File* out, std::string* error);

}  // namespace qwk
