// Little-endian and big-endian byte helpers.  Every on-disk record goes
// through these: integers in records are little-endian, integers in store
// keys big-endian so that keys compare bytewise.  The span versions check
// that the bytes they touch lie inside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace util {

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint16_t get16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t get32be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void put16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put32be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Bound-checked forms: false (and nothing touched) when the field does not
// fit inside the span.
inline bool get16(std::span<const uint8_t> s, size_t off, uint16_t* v) {
  if (off > s.size() || s.size() - off < 2) return false;
  *v = get16(s.data() + off);
  return true;
}
inline bool get32(std::span<const uint8_t> s, size_t off, uint32_t* v) {
  if (off > s.size() || s.size() - off < 4) return false;
  *v = get32(s.data() + off);
  return true;
}
inline bool put16(std::span<uint8_t> s, size_t off, uint16_t v) {
  if (off > s.size() || s.size() - off < 2) return false;
  put16(s.data() + off, v);
  return true;
}
inline bool put32(std::span<uint8_t> s, size_t off, uint32_t v) {
  if (off > s.size() || s.size() - off < 4) return false;
  put32(s.data() + off, v);
  return true;
}

}  // namespace util
