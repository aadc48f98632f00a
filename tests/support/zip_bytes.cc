// ZIP archives of stored members, written byte by byte.
#include "support/zip_bytes.h"

namespace testing_support {

namespace {

// Builds a ZIP archive in memory in a single pass over the members. Each member's header, name and
// data go straight to the output while its directory entry gathers in a second string. That string
// is appended after the last member and the end record closes the archive, so the checksum, sizes
// and offset agree in both places.
uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::string Zip_Bytes(const std::vector<Zip_Member>& members) {
  std::string out, central;
  auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const Zip_Member& m : members) {
    // Taken before the local header is appended, so that the directory entry points at that
    // header.
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t crc = crc32(m.data);
    u32(out, 0x04034b50);
    u16(out, 10), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, m.data.size()), u32(out, m.data.size());
    u16(out, m.name.size()), u16(out, 0);
    out += m.name + m.data;
    u32(central, 0x02014b50);
    u16(central, 0x031E), u16(central, 10), u16(central, 0), u16(central, 0), u16(central, 0),
        u16(central, 0x21);
    u32(central, crc), u32(central, m.data.size()), u32(central, m.data.size());
    u16(central, m.name.size()), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    // The mode fills the upper half: 0100644 becomes 0x81A40000.
    u32(central, m.mode << 16), u32(central, offset);
    central += m.name;
  }
  // Must be read before the directory is appended, or it would give the directory's end.
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0), u16(out, members.size()), u16(out, members.size());
  u32(out, central.size()), u32(out, cd_offset), u16(out, 0);
  return out;
}

}  // namespace testing_support
