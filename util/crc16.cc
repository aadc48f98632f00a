// CRC-16 table and register update (see crc16.h for the byte order).
#include "util/crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i << 8;
    // Bits shifted above bit 15 stay in r but don't affect the test, and the cast below drops
    // them. For i = 1, seven shifts give 0x8000 and the eighth applies the polynomial, leaving
    // 0x1021.
    for (int step = 0; step < 8; ++step) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
    t[i] = static_cast<uint16_t>(r);
  }
  return t;
}

constexpr std::array<uint16_t, 256> kTable = make_table();
static_assert(kTable[1] == 0x1021 && kTable[255] == 0x1EF0);

}  // namespace

// Copies the file-local table into an array other files can link to. Its entries are constants, so
// it is filled before any start-up code runs.
const uint16_t crc16_table[256] = {
#define ROW(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], kTable[i + 4], kTable[i + 5], kTable[i + 6], kTable[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

uint16_t crc16_long(const void* data, size_t count, uint16_t init) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint16_t reg = init;
  for (size_t i = 0; i < count; ++i) {
    // Byte 0x80 becomes 0xFF80, so a high byte also flips the register's upper half.
    uint16_t b = p[i] < 0x80 ? p[i] : static_cast<uint16_t>(p[i] + 0xFF00);
    reg = static_cast<uint16_t>(kTable[reg >> 8] ^ static_cast<uint16_t>(reg << 8) ^ b);
  }
  return reg;
}

uint16_t crc16(const void* data, uint16_t count, uint16_t init) { return crc16_long(data, count, init); }
