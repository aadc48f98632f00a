// CRC-16 of the mail base (message header Hdr_CRC, CONFIG.SK2's CRC).
//
// The table is the usual most-significant-bit-first CCITT table (polynomial
// 0x1021), but each byte enters the register after the table lookup, and
// sign-extended: register = table[register >> 8] ^ (register << 8) ^ s(b),
// s(b) = b below 0x80, b + 0xFF00 from 0x80.  Stored values depend on this
// exact order, so it must not be "corrected" to a common variant.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint16_t crc16_table[256];

// CRC of count bytes starting from init; a count of 0 returns init.
uint16_t crc16(const void* data, uint16_t count, uint16_t init);
// Same for spans longer than 65,535 bytes.
uint16_t crc16_long(const void* data, size_t count, uint16_t init);
