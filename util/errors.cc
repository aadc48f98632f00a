// The error number SK2_errno and the translation of store errors and of the
// operating system's file errors into the mail base's numbering.
#include <cerrno>

#include "util/errors.h"

int16_t SK2_errno = 0;

namespace {

// Store error ranges and the distance to their mail-base codes.
struct StoreRange {
  int first;
  int last;
  int offset;  // code = store error + offset
};

constexpr StoreRange kStoreRanges[] = {
    {0, 0, 0},         {2, 5, 126},       {10, 60, 122},     {100, 125, 83},   {140, 140, 69},
    {146, 149, 64},    {153, 154, 61},    {158, 160, 58},    {180, 196, 39},   {200, 203, 36},
    {206, 222, 34},    {225, 228, 32},    {230, 233, 31},    {235, 240, 30},   {968, 970, -697},
    {974, 984, -700},  {992, 994, -707},  {996, 998, -708},
};

}  // namespace

int KbaseError_To_SKError(int e) {
  for (const StoreRange& r : kStoreRanges)
    if (e >= r.first && e <= r.last) return e + r.offset;
  return 0;
}

int FileError_To_SKError(int err) {
  switch (err) {
    case ENOENT: return kErrNoSuchFile;
    case EACCES:
    case EPERM:
    case EROFS: return kErrAccessDenied;
    case EBADF: return kErrBadFileNumber;
    default: return kErrUnknown;
  }
}

void MB_SetFileError(int err) { SK2_errno = static_cast<int16_t>(FileError_To_SKError(err)); }

void SK2_GetFileError() { MB_SetFileError(errno); }
