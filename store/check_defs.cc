// The file definitions the store checker compares a pair with: the on-disk
// layout of the keys of the mail base (MAIL, AREAS) and of the files library
// (FILES, KEYWORDS).  They are written out here on purpose, apart from the
// code that builds the files, so that the checker verifies that code
// instead of repeating it.
#include <cstring>
#include <strings.h>

#include "store/check.h"

namespace kb {

namespace {

// MAIL: message header of 255 bytes, variable-length records.  Keys: BBS
// identifier (upper-cased), conference (reversed), then number, addressee
// or sender, subject (upper-cased), and the time and date (reversed).
const CheckFileDef kMail = {
    255, 8192, true, 4096,
    {
        {18, 0, false, false, 0, {{244, 8, 2}, {151, 2, 1}, {0, 2, 1}, {2, 4, 1}, {222, 2, 1}}},
        {41, 0, false, true, 32, {{244, 8, 2}, {151, 2, 1}, {6, 25, 2}, {2, 4, 1}, {222, 2, 1}}},
        {41, 0, false, true, 32, {{244, 8, 2}, {151, 2, 1}, {52, 25, 2}, {2, 4, 1}, {222, 2, 1}}},
        {41, 0, false, true, 32, {{244, 8, 2}, {151, 2, 1}, {98, 25, 2}, {2, 4, 1}, {222, 2, 1}}},
    }};

// AREAS: conference records of 59 bytes.
const CheckFileDef kAreas = {
    59, 8192, false, 4096,
    {
        {14, 0, true, false, 0, {{0, 8, 0}, {9, 2, 1}}},
        {10, 0, false, false, 0, {{0, 8, 0}, {11, 2, 1}}},
        {30, 0, false, false, 32, {{0, 8, 0}, {13, 20, 0}, {11, 2, 1}}},
        {16, 0, true, false, 0, {{0, 8, 0}, {34, 2, 1}, {9, 2, 1}}},
    }};

const CheckFileDef kFiles = {
    163, 2048, true, 1024,
    {
        {20, 12, false, true, 0, {{0, 8, 2}, {9, 12, 2}}},
        {16, 12, true, true, 0, {{9, 12, 2}}},
    }};

const CheckFileDef kKeywords = {53, 2048, false, 1024, {{35, 12, true, true, 0, {{0, 31, 2}}}}};

}  // namespace

const CheckFileDef* known_definition(const std::string& base) {
  size_t cut = base.find_last_of('/');
  std::string name = cut == std::string::npos ? base : base.substr(cut + 1);
  if (strcasecmp(name.c_str(), "MAIL") == 0) return &kMail;
  if (strcasecmp(name.c_str(), "AREAS") == 0) return &kAreas;
  if (strcasecmp(name.c_str(), "FILES") == 0) return &kFiles;
  if (strcasecmp(name.c_str(), "KEYWORDS") == 0) return &kKeywords;
  return nullptr;
}

}  // namespace kb
