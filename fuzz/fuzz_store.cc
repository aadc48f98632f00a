// Fuzz target: a store data file and index file opened and walked by the
// store checker (headers, nodes, blocks).  The input is split at its first
// 0xFF 0xFE 0xFD marker into the data file and the index file.  The pair is
// checked on its own and against the definition of MAIL (when the data
// file's header says variable-length) or AREAS.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "store/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/dev/shm/fuzz_store." + std::to_string(getpid());
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const size_t cut = raw.find("\xFF\xFE\xFD");
  const std::string dat = raw.substr(0, cut);
  const std::string idx = cut == std::string::npos ? std::string() : raw.substr(cut + 3);
  platform::write_file_atomic(base + ".dat", dat.data(), dat.size());
  if (cut == std::string::npos) platform::remove_file(base + ".idx");
  else platform::write_file_atomic(base + ".idx", idx.data(), idx.size());
  kb::check_files(base);
  const bool variable = dat.size() > 10 && dat[10] == 2;  // file type 2: variable-length data
  kb::check_files(base, kb::known_definition(variable ? "MAIL" : "AREAS"));
  return 0;
}
