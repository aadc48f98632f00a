// Fuzz target: the noise filter file and its matching.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/noise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  import::Noise_Filter filter;
  filter.Load_Text(std::string(reinterpret_cast<const char*>(data), size));
  for (uint16_t conf : {0, 1, 7})
    filter.IsNoise(conf, "ALL", "SPAM KING", "BUY NOW", "Buy now, buy cheap\nlast line\n");
  return 0;
}
