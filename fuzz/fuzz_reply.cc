// Fuzz target: a reply file (.MSG of a reply packet) as the reader reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qwk/reply_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qwk::Reply_File out;
  std::string error;
  qwk::Read_Reply_File(std::string(reinterpret_cast<const char*>(data), size), &out, &error);
  return 0;
}
