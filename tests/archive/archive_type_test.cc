// Recognition of archive types from their first bytes.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_type.h"

// Feeds short byte strings to Archive_Method and checks the type it answers; heads that fit two
// signatures fix the order ARJ before LZH before ZIP.
TEST(ArchiveType, RecognisedFromFirstBytes) {
  struct Case {
    const char* what;
    std::string head;
    int method;
  };
  // A plain literal ends at its first zero byte, so the ZIP head holds five bytes; heads that must
  // keep a zero give their length. Splitting "\x1A\x08" "ABCD" keeps the letters out of the hex
  // escape.
  const Case cases[] = {
      {"ARC", std::string("\x1A\x08" "ABCD", 6), METHOD_ARC},
      {"ARJ", std::string("\x60\xEA\x2A\x00\x1E\x06", 6), METHOD_ARJ},
      {"LZH", std::string("\x25\x10-lh5-", 7), METHOD_LZH},
      {"ZIP", "PK\x03\x04\x14\x00", METHOD_ZIP},
      {"ZOO", "ZOO 2.10 Archive", METHOD_ZOO},
      {"ZIP on two bytes", "PK", METHOD_ZIP},
      {"ARC first: 0x1A then PK", std::string("\x1A" "PK-lh", 6), METHOD_ARC},
      {"ARJ before LZH", std::string("\x60\xEA-lh5", 6), METHOD_ARJ},
      {"LZH before ZIP", "PK-lh5", METHOD_LZH},
      {"lower-case zip", "pk\x03\x04\x00\x00", METHOD_NONE},
      {"ZO only", "ZO", METHOD_NONE},
      {"text", "Hello!", METHOD_NONE},
      {"empty", "", METHOD_NONE},
      {"ARJ cut short", "\x60", METHOD_NONE},
      {"-lh cut short", std::string("\x00\x00-l", 4), METHOD_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.method, Archive_Method(reinterpret_cast<const uint8_t*>(c.head.data()),
                                       std::min(c.head.size(), ARCHIVE_SIGNATURE_BYTES)))
        << c.what;
  }
}
