// The QWK packet's binary records, shared by the packet import, the reply
// export and the demo-packet tool: the 128-byte message header of
// MESSAGES.DAT (and of the reply file), the text-block encoding, and the
// 5-byte entries of the .NDX index files with their Microsoft Binary Format
// record numbers.  Header-only so that every program can use it.
//
// MESSAGES.DAT: 128-byte blocks.  Block 0 is the packet's own header block
// (never read by the import); each message is a header block followed by its
// text blocks.
//
// PCB12_Header (128 bytes, text fields space-padded, no terminators):
//
//   OFFSET SIZE FIELD      MEANING
//   0      1    Status     status character (' ', '-', '+', '*', '`', '~')
//   1      7    MsgNumber  message number, decimal, left-justified
//   8      8    Date       MM-DD-YY
//   16     5    Time       HH:MM, 24-hour
//   21     25   To         addressee
//   46     25   From       sender
//   71     25   Subj       subject
//   96     12   Password   not used
//   108    8    Refer      number of the message answered, decimal
//   116    6    Blocks     blocks of the message including the header, decimal
//   122    1    Read       0xE2 killed; 0xE1 (or any other byte) active
//   123    1    Conf       conference number, low byte
//   124    1    ExtConf    conference number, high byte (a blank: none,
//                           unless more than 255 conferences are listed)
//   125    3    Misc       not used
//
// Text blocks: the lines of the text, each ended by 0xE3, the last block
// padded with spaces.
//
// .NDX entry (5 bytes, no file header):
//
//   OFFSET SIZE MEANING
//   0      4    record number of the message's header block (block 1 is the
//               first block of MESSAGES.DAT), 4-byte Microsoft Binary Format
//   4      1    conference number (not used by the import)
//
// MBF, 4 bytes: byte 3 is the exponent e, bit 7 of byte 2 the sign, the low 7
// bits of byte 2 with bytes 1 and 0 the 23-bit fraction f; the value is
// (1 + f / 2^23) * 2^(e - 129), and e = 0 stands for 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/bytes.h"

namespace qwk {

inline constexpr size_t kBlockSize = 128;
inline constexpr uint8_t kLineEnd = 0xE3;  // ends every line of a message text
inline constexpr uint8_t kActive = 0xE1;   // Read: active message
inline constexpr uint8_t kKilled = 0xE2;   // Read: killed message
inline constexpr size_t kNdxEntrySize = 5;

struct PCB12_Header {
  char Status;         // message status character
  char MsgNumber[7];   // message number (in reply packets the conference)
  char Date[8];        // MM-DD-YY
  char Time[5];        // HH:MM
  char To[25];         // addressee
  char From[25];       // sender
  char Subj[25];       // subject
  char Password[12];   // not used
  char Refer[8];       // number of the message this one answers
  char Blocks[6];      // blocks including this header
  uint8_t Read;        // kActive or kKilled
  uint8_t Conf;        // conference number, low byte
  uint8_t ExtConf;     // conference number, high byte
  char Misc[3];        // not used
};
static_assert(sizeof(PCB12_Header) == 128);
static_assert(offsetof(PCB12_Header, MsgNumber) == 1);
static_assert(offsetof(PCB12_Header, Date) == 8);
static_assert(offsetof(PCB12_Header, Time) == 16);
static_assert(offsetof(PCB12_Header, To) == 21);
static_assert(offsetof(PCB12_Header, From) == 46);
static_assert(offsetof(PCB12_Header, Subj) == 71);
static_assert(offsetof(PCB12_Header, Password) == 96);
static_assert(offsetof(PCB12_Header, Refer) == 108);
static_assert(offsetof(PCB12_Header, Blocks) == 116);
static_assert(offsetof(PCB12_Header, Read) == 122);
static_assert(offsetof(PCB12_Header, Conf) == 123);
static_assert(offsetof(PCB12_Header, ExtConf) == 124);
static_assert(offsetof(PCB12_Header, Misc) == 125);

// Writes text into a space-padded field, cut to the field's size.
inline void Put_Field(char* field, size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}
template <size_t N>
inline void Put_Field(char (&field)[N], const std::string& text) {
  Put_Field(field, N, text);
}

// A field's text without its padding blanks.
inline std::string Field_Text(const char* field, size_t size) {
  std::string s(field, size);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Number of 128-byte blocks a text of len bytes takes.
inline size_t Text_Blocks(size_t len) { return (len + kBlockSize - 1) / kBlockSize; }

// The text (lines ended by '\n') in its block form: every '\n' becomes 0xE3
// and the last block is padded with spaces.
inline std::string Encode_Text(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\n') c = static_cast<char>(kLineEnd);
  }
  out.resize(Text_Blocks(out.size()) * kBlockSize, ' ');
  return out;
}

// The decimal number at the start of a header field, read the way the C
// library's atoi reads it: leading blanks, an optional sign, digits; 0 when
// there are none.  The field needs no terminator; digits beyond 32 bits stop
// growing the value.
inline long Field_Number(const char* field, size_t size) {
  size_t i = 0;
  while (i < size && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < size && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long long v = 0;
  for (; i < size && field[i] >= '0' && field[i] <= '9'; ++i) {
    v = v * 10 + (field[i] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return static_cast<long>(negative ? -v : v);
}

// Blocks of a message as its header announces them (header included); below
// 1 when the field holds no usable count.
inline long Header_Blocks(const PCB12_Header& h) { return Field_Number(h.Blocks, sizeof h.Blocks); }

// Conference number of a message: Conf, plus 256 times ExtConf when ExtConf
// is not a blank or the packet lists more than 255 conferences.  Old doors
// with small packets leave a blank there; systems that number their
// conferences from 1000 send a real high byte with few conferences listed.
inline constexpr uint8_t kExtConfBlank = ' ';
inline uint16_t Header_Conference(const PCB12_Header& h, unsigned conference_count) {
  const bool high_byte = h.ExtConf != kExtConfBlank || conference_count > 255;
  return static_cast<uint16_t>(h.Conf + (high_byte ? 256u * h.ExtConf : 0u));
}

// The 16-bit conference word of bytes 123-124 (Conf low, ExtConf high), as
// a reply packet carries it whatever the number of conferences.
inline unsigned Conference_Word(const PCB12_Header& h) {
  return static_cast<unsigned>(h.Conf) | (static_cast<unsigned>(h.ExtConf) << 8);
}

// Block 0 of a reply file: the BBS identifier, blank-padded to 128 bytes.
inline std::string Reply_Header_Block(const std::string& bbs_id) {
  std::string block(kBlockSize, ' ');
  block.replace(0, bbs_id.size() < kBlockSize ? bbs_id.size() : kBlockSize, bbs_id, 0, kBlockSize);
  return block;
}

// Length of a block-padded text without its padding (the trailing blanks).
inline size_t Unpadded_Length(const char* blocks, size_t len) {
  while (len > 0 && blocks[len - 1] == ' ') --len;
  return len;
}

// The block form back to text: padding dropped, every 0xE3 a '\n'.  (The
// import converts in place with more rules; this is the plain reading.)
inline std::string Decode_Text(const std::string& blocks) {
  std::string out = blocks.substr(0, Unpadded_Length(blocks.data(), blocks.size()));
  for (char& c : out) {
    if (static_cast<uint8_t>(c) == kLineEnd) c = '\n';
  }
  return out;
}

// MBF number to double.
inline double MBF_To_Double(const uint8_t* b) {
  int e = b[3];
  if (e == 0) return 0.0;
  uint32_t f = (static_cast<uint32_t>(b[2] & 0x7F) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[0];
  double v = std::ldexp(1.0 + static_cast<double>(f) / 8388608.0, e - 129);
  return (b[2] & 0x80) ? -v : v;
}

// A whole number 1 <= n < 2^24 as an MBF number (exact).
inline void Uint_To_MBF(uint32_t n, uint8_t* b) {
  if (n == 0) {
    std::memset(b, 0, 4);
    return;
  }
  int top = 31;
  while (!(n & (1u << top))) --top;
  // Fraction: the bits below the leading one, aligned to 23 bits.
  uint32_t f = top <= 23 ? (n ^ (1u << top)) << (23 - top) : (n ^ (1u << top)) >> (top - 23);
  b[0] = static_cast<uint8_t>(f);
  b[1] = static_cast<uint8_t>(f >> 8);
  b[2] = static_cast<uint8_t>((f >> 16) & 0x7F);
  b[3] = static_cast<uint8_t>(top + 129);
}

// Byte offset in MESSAGES.DAT of the message an index entry points at:
// (N - 1) * 128 for the record number N (the MBF value truncated toward
// zero); when N is 0 the four bytes are a plain little-endian byte offset.
// -1 for record numbers that cannot be a block of a file (negative, or
// beyond 32 bits), which a damaged index may hold.
inline int64_t Ndx_Offset(const uint8_t* entry) {
  double v = MBF_To_Double(entry);
  if (!(v > -1.0 && v < 2147483648.0)) return -1;
  int64_t n = static_cast<int64_t>(v);  // toward zero
  if (n == 0) return util::get32(entry);
  if (n < 0) return -1;
  return (n - 1) * static_cast<int64_t>(kBlockSize);
}

// Name of a conference's index file: the number with at least three digits.
inline std::string Ndx_File_Name(unsigned conference) {
  char name[16];
  std::snprintf(name, sizeof name, "%03u.NDX", conference);
  return name;
}

}  // namespace qwk
