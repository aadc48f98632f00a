// QWK records shared by import, export and the demo tool: MBF record numbers,
// index offsets, text blocks, header fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qwk/format.h"

namespace {

// The last byte is the exponent, biased by 128, and the top bit of the third byte is the sign. 00
// 00 40 82 is 0.75 * 2^2 = 3, and block 3 starts at (3 - 1) * 128 = 256. When the number truncates
// to 0, the same four bytes are read as a little-endian offset, so 00 01 00 00 gives 256. Negative
// or too large numbers give -1.
TEST(QwkFormat, IndexEntryOffsets) {
  struct Case {
    const char* what;
    uint8_t bytes[4];
    int64_t offset;
  };
  const Case cases[] = {
      {"MBF 1 is block 0", {0x00, 0x00, 0x00, 0x81}, 0},
      {"MBF 2 is offset 128", {0x00, 0x00, 0x00, 0x82}, 128},
      {"MBF 3", {0x00, 0x00, 0x40, 0x82}, 256},
      {"MBF 1.5 truncates to 1", {0x00, 0x00, 0x40, 0x81}, 0},
      {"exponent 0: plain byte offset", {0x00, 0x01, 0x00, 0x00}, 256},
      {"MBF 0.5 truncates to 0: plain offset", {0x00, 0x00, 0x00, 0x80}, 0x80000000LL},
      {"negative record number", {0x00, 0x00, 0x80, 0x82}, -1},
      {"huge record number", {0x00, 0x00, 0x00, 0xFF}, -1},
      {"2^31 is beyond 32 bits", {0x00, 0x00, 0x00, 0xA0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qwk::Ndx_Offset(c.bytes), c.offset);
  }
}

TEST(QwkFormat, WholeNumbersRoundTripThroughMBF) {
  // The mantissa holds 24 bits, so 16777215, which is 2^24 - 1, uses all of them. Its offset,
  // 2147483392, still lies just below 2^31.
  for (uint32_t n : {1u, 2u, 3u, 7u, 100u, 12345u, 65536u, 8388607u, 16777215u}) {
    SCOPED_TRACE(n);
    uint8_t b[4];
    qwk::Uint_To_MBF(n, b);
    EXPECT_EQ(qwk::MBF_To_Double(b), static_cast<double>(n));
    EXPECT_EQ(qwk::Ndx_Offset(b), (static_cast<int64_t>(n) - 1) * 128);
  }
}

TEST(QwkFormat, TextBlocksAndFields) {
  std::string blocks = qwk::Encode_Text("Hi\nthere\n");
  ASSERT_EQ(blocks.size(), 128u);
  // The line end takes one byte at index 2, "there" fills 3 to 7, its line end is at 8, and
  // padding starts at 9.
  EXPECT_EQ(static_cast<uint8_t>(blocks[2]), qwk::kLineEnd);
  EXPECT_EQ(blocks.substr(3, 5), "there");
  EXPECT_EQ(blocks[9], ' ');
  EXPECT_EQ(qwk::Encode_Text(std::string(128, 'x')).size(), 128u);
  // One byte over a full block costs a whole second block, while an exact fit adds none.
  EXPECT_EQ(qwk::Encode_Text(std::string(129, 'x')).size(), 256u);
  EXPECT_EQ(qwk::Encode_Text("").size(), 0u);

  qwk::PCB12_Header h;
  std::memset(&h, 0, sizeof h);
  qwk::Put_Field(h.To, "A NAME LONGER THAN TWENTY-FIVE CHARACTERS");
  // The name fills all 25 bytes, leaving no room for a terminator, so the length is given
  // explicitly.
  EXPECT_EQ(std::string(h.To, 25), "A NAME LONGER THAN TWENTY");
  EXPECT_EQ(h.From[0], 0);  // the next field is untouched
  qwk::Put_Field(h.Blocks, "3");
  EXPECT_EQ(std::string(h.Blocks, 6), "3     ");
  EXPECT_EQ(qwk::Field_Text(h.Blocks, 6), "3");
  EXPECT_EQ(qwk::Field_Text("      ", 6), "");
}

TEST(QwkFormat, TextBlocksDecodeBackToTheText) {
  // The 127 characters plus line end fill a block exactly, leaving no padding to strip. Blanks
  // before a line end survive because that byte follows them.
  for (const std::string& text : std::vector<std::string>{"", "one line\n", "two\nlines\n", std::string(127, 'x') + "\n",
                                 "trailing blanks   \nkept inside\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qwk::Decode_Text(qwk::Encode_Text(text)), text);
  }
  // Padding is the trailing blanks only; a text whose last line has no line
  // end loses the blanks it ended with.
  EXPECT_EQ(qwk::Decode_Text("ab  " + std::string(124, ' ')), "ab");
  EXPECT_EQ(qwk::Unpadded_Length("   ", 3), 0u);
}

TEST(QwkFormat, HeaderNumbers) {
  struct Case {
    const char* blocks;  // 6 characters
    long value;
  };
  const Case cases[] = {{"3     ", 3}, {"  12  ", 12}, {"      ", 0}, {"0     ", 0},
                        {"-4    ", -4}, {"x1    ", 0}, {"999999", 999999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    qwk::PCB12_Header h;
    std::memset(&h, ' ', sizeof h);
    std::memcpy(h.Blocks, c.blocks, 6);
    // "999999" fills the field without a terminator, so a parser that does not stop after 6
    // characters would run into this byte.
    h.Read = 'X';  // the field after Blocks is not part of the number
    EXPECT_EQ(qwk::Header_Blocks(h), c.value);
  }
}

TEST(QwkFormat, ConferenceHighByte) {
  // A blank high byte counts only in packets of more than 255 conferences;
  // any other high byte always counts.
  struct Case {
    uint8_t conf, ext;
    unsigned listed;
    uint16_t want;
  };
  // A blank is 0x20, so when it counts, conference 5 becomes 32 * 256 + 5 = 8197; that starts at
  // 256 listed conferences, not at 255. Likewise 0x03 and 0xE9 give 3 * 256 + 233 = 1001.
  const Case cases[] = {
      {5, ' ', 120, 5},      {5, ' ', 255, 5},     {5, ' ', 256, 8197}, {5, ' ', 300, 8197},
      {0xE9, 0x03, 12, 1001}, {5, 0x00, 10, 5},     {5, 0x01, 255, 261}, {0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.conf) + "/" + std::to_string(c.ext) + " of " + std::to_string(c.listed));
    qwk::PCB12_Header h;
    std::memset(&h, ' ', sizeof h);
    h.Conf = c.conf;
    h.ExtConf = c.ext;
    EXPECT_EQ(qwk::Header_Conference(h, c.listed), c.want);
  }
}

// Three digits are a minimum width, so larger numbers are not cut.
TEST(QwkFormat, IndexFileNames) {
  EXPECT_EQ(qwk::Ndx_File_Name(0), "000.NDX");
  EXPECT_EQ(qwk::Ndx_File_Name(5), "005.NDX");
  EXPECT_EQ(qwk::Ndx_File_Name(1234), "1234.NDX");
}

}  // namespace
