// Writing and comparing the close stamp of a store file pair.
//
// Layout of the stamp file (little-endian, 108 bytes):
//   OFFSET SIZE MEANING
//        0    4 signature "SKCS"
//        4    2 layout version, 1
//        6    2 length of the whole stamp, 108
//        8   48 the data file (.dat), as below
//       56   48 the index file (.idx), as below
//      104    2 CRC-16 of bytes 0..103 (initial value 0)
//      106    2 zero
// Each file's part:
//   OFFSET SIZE MEANING
//        0    8 length in bytes
//        8    8 modification time, seconds since 1970-01-01 UTC (signed)
//       16    4 nanoseconds of the modification time
//       20    4 nanoseconds of the status change time
//       24    8 status change time, seconds since 1970-01-01 UTC (signed)
//       32    8 inode number
//       40    8 device number
// The status change time is what a program cannot put back: a file written
// and given its old modification time again still shows a new one.
#include "mailbase/close_stamp.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "platform/system.h"
#include "util/bytes.h"
#include "util/crc16.h"

namespace {

constexpr char kSignature[4] = {'S', 'K', 'C', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kStampSize = 108;
constexpr size_t kFilePart = 48;
constexpr size_t kDatAt = 8, kIdxAt = kDatAt + kFilePart, kCrcAt = kIdxAt + kFilePart;
static_assert(kCrcAt == 104 && kCrcAt + 4 == kStampSize);

// How long the writer waits for the file system's clock to move past the
// pair's last change (its resolution is a clock tick, a few milliseconds).
constexpr int kClockWaitMs = 1;
constexpr int kClockWaitTries = 50;

using Stamp = std::array<uint8_t, kStampSize>;

void put64(uint8_t* p, uint64_t v) {
  util::put32(p, static_cast<uint32_t>(v));
  util::put32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t get64(const uint8_t* p) { return util::get32(p) | (static_cast<uint64_t>(util::get32(p + 4)) << 32); }

void put_file(uint8_t* p, const platform::FileIdentity& f) {
  put64(p, static_cast<uint64_t>(f.size));
  put64(p + 8, static_cast<uint64_t>(f.mtimeSeconds));
  util::put32(p + 16, static_cast<uint32_t>(f.mtimeNanos));
  util::put32(p + 20, static_cast<uint32_t>(f.ctimeNanos));
  put64(p + 24, static_cast<uint64_t>(f.ctimeSeconds));
  put64(p + 32, f.inode);
  put64(p + 40, f.device);
}

platform::FileIdentity get_file(const uint8_t* p) {
  platform::FileIdentity f;
  f.size = static_cast<int64_t>(get64(p));
  f.mtimeSeconds = static_cast<int64_t>(get64(p + 8));
  f.mtimeNanos = util::get32(p + 16);
  f.ctimeNanos = util::get32(p + 20);
  f.ctimeSeconds = static_cast<int64_t>(get64(p + 24));
  f.inode = get64(p + 32);
  f.device = get64(p + 40);
  return f;
}

std::string stamp_path(const std::string& base) { return base + kCloseStampExt; }

}  // namespace

bool MB_CloseStampMatches(const std::string& base, std::string* stamp) {
  std::string bytes;
  platform::FileIdentity self, dat, idx;
  if (platform::read_file(stamp_path(base), &bytes) != 0 || bytes.size() != kStampSize ||
      platform::file_identity(stamp_path(base), &self) != 0 || platform::file_identity(base + ".dat", &dat) != 0 ||
      platform::file_identity(base + ".idx", &idx) != 0) {
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (std::memcmp(p, kSignature, sizeof kSignature) != 0 || util::get16(p + 4) != kVersion ||
      util::get16(p + 6) != kStampSize || util::get16(p + kCrcAt) != crc16(p, kCrcAt, 0)) {
    return false;
  }
  const platform::FileIdentity wasDat = get_file(p + kDatAt), wasIdx = get_file(p + kIdxAt);
  if (!(self.modified_after(wasDat) && self.modified_after(wasIdx) && dat == wasDat && idx == wasIdx)) return false;
  if (stamp != nullptr) *stamp = bytes;
  return true;
}

void MB_RemoveCloseStamp(const std::string& base) { platform::remove_file(stamp_path(base)); }

int MB_WriteCloseStamp(const std::string& base) {
  platform::FileIdentity dat, idx;
  if (platform::file_identity(base + ".dat", &dat) != 0 || platform::file_identity(base + ".idx", &idx) != 0) {
    MB_RemoveCloseStamp(base);
    return -1;
  }
  Stamp s{};
  std::memcpy(s.data(), kSignature, sizeof kSignature);
  util::put16(s.data() + 4, kVersion);
  util::put16(s.data() + 6, kStampSize);
  put_file(s.data() + kDatAt, dat);
  put_file(s.data() + kIdxAt, idx);
  util::put16(s.data() + kCrcAt, crc16(s.data(), kCrcAt, 0));

  // The temporary file's own modification time tells where the file
  // system's clock stands: the stamp only counts when it is later than the
  // pair's last change, so a change made in the same clock tick after the
  // close cannot hide behind equal times.
  const std::string tmp = base + ".CL$";
  platform::File f;
  size_t done = 0;
  bool ok = f.open(tmp, platform::OpenMode::CreateTruncate) == 0 && f.write(s.data(), s.size(), &done) == 0 &&
            done == s.size();
  ok = f.close() == 0 && ok;
  platform::FileIdentity self;
  for (int tries = 0; ok; ++tries) {
    ok = platform::file_identity(tmp, &self) == 0;
    if (!ok || (self.modified_after(dat) && self.modified_after(idx))) break;
    ok = tries < kClockWaitTries;
    if (ok) {
      platform::sleep_ms(kClockWaitMs);
      ok = platform::touch_file(tmp) == 0;
    }
  }
  if (ok && platform::rename_file(tmp, stamp_path(base)) == 0) return 0;
  platform::remove_file(tmp);
  MB_RemoveCloseStamp(base);
  return -1;
}
