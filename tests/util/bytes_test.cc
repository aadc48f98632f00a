// Pins the exact bytes of the integer helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "util/bytes.h"

TEST(Bytes, LittleAndBigEndianLayout) {
  uint8_t b[4];
  util::put16(b, 0x1234);
  // Only two bytes are compared, because b starts out uninitialised.
  EXPECT_EQ(0, std::memcmp(b, "\x34\x12", 2));
  util::put32(b, 0x12345678);
  EXPECT_EQ(0, std::memcmp(b, "\x78\x56\x34\x12", 4));
  EXPECT_EQ(0x12345678u, util::get32(b));
  util::put32be(b, 0x12345678);
  EXPECT_EQ(0, std::memcmp(b, "\x12\x34\x56\x78", 4));
  EXPECT_EQ(0x12345678u, util::get32be(b));
  util::put16be(b, 0xABCD);
  EXPECT_EQ(0xABCD, util::get16be(b));
}

TEST(Bytes, SpanFormsRefuseFieldsPastTheEnd) {
  uint8_t b[5] = {1, 2, 3, 4, 5};
  uint32_t v = 0;
  // Offset 1 is the last that holds four bytes: 2, 3, 4, 5, lowest first, give 0x05040302.
  EXPECT_TRUE(util::get32(std::span<const uint8_t>(b), 1, &v));
  EXPECT_EQ(0x05040302u, v);
  EXPECT_FALSE(util::get32(std::span<const uint8_t>(b), 2, &v));
  EXPECT_FALSE(util::put16(std::span<uint8_t>(b), 4, 1));
  // Offset 9 lies beyond the span itself, where size minus offset would wrap in unsigned
  // arithmetic.
  EXPECT_FALSE(util::put16(std::span<uint8_t>(b), 9, 1));
}
