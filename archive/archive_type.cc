// Recognition of the archive type from the leading bytes.
#include "archive/archive_type.h"

#include <cstring>

// Compares signatures in a fixed order, each only when len covers it: a 4-byte head cannot be LZH,
// whose test needs 2 + 3 = 5 bytes.
int Archive_Method(const uint8_t* head, size_t len) {
  auto has = [&](size_t off, const char* sig, size_t n) {
    return len >= off + n && std::memcmp(head + off, sig, n) == 0;
  };
  if (has(0, "\x1A", 1)) return METHOD_ARC;
  if (has(0, "\x60\xEA", 2)) return METHOD_ARJ;
  if (has(2, "-lh", 3)) return METHOD_LZH;
  if (has(0, "PK", 2)) return METHOD_ZIP;
  if (has(0, "ZOO", 3)) return METHOD_ZOO;
  return METHOD_NONE;
}
