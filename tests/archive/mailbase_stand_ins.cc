// Weak stand-ins for the error number, strings table and log of the mail
// base, so the archive tests link before (and keep linking after) the real
// ones are in the library: a strong definition from libmail wins.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "mailbase/errors.h"

__attribute__((weak)) int16_t SK2_errno = 0;
__attribute__((weak)) bool LogFile = false;

__attribute__((weak)) const char* Get_String(int) { return ""; }

__attribute__((weak)) void SK2_SetFileError(int err) {
  SK2_errno = err == ENOENT ? 2 : err == EACCES ? 5 : 36;
}

__attribute__((weak)) void SK2_Log(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::fputc(' ', stderr);
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}
