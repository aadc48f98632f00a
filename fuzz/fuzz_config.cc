// Fuzz target: CONFIG.SK2 read from a home directory, with the CRC made
// right so the reading goes past the checks, and written back.  The home is
// named by SKIMBT; the current directory stays where it is.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/reader_config.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "util/bytes.h"
#include "util/crc16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string home = [] {
    std::string h = "/dev/shm/fuzz_config." + std::to_string(getpid()) + "/";
    platform::make_directory(h);
    setenv("SKIMBT", h.c_str(), 1);
    return h;
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= kReaderVarsSize && (bytes[0] & 1)) {
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    util::put16(p + kReaderVarsCrcSpan, crc16_long(p, kReaderVarsCrcSpan, 0));
  }
  if (platform::write_file_atomic(home + "CONFIG.SK2", bytes.data(), bytes.size()) != 0) return 0;
  Reader_Vars rv;
  if (Read_ReaderConfig(rv, true) == 0) {
    config::directory(rv.Work_Directory);
    Write_ReaderConfig(rv);
  }
  return 0;
}
