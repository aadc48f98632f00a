// Fuzz target: lines of NEWFILES.DAT as the files library parses them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "import/files_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    import::FileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    import::ParseFileLine(&entry, raw.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
