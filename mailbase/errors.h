// The single numbering of errors shown to the user (SK2_errno), the numbered
// strings table, the translation of store and file errors into it, and the
// log.  Implemented in errors.cc, strings.cc and log.cc.
#pragma once

#include <cstdint>

// Process-wide error number of the last failed operation (0 = none).
extern int16_t SK2_errno;
// When set, SK2_Log appends its lines to SK_Directory + "SKIMBT.LOG".
extern bool LogFile;

// Text number n (0..305) of the strings table.
const char* Get_String(int n);
// Store error number -> mail-base error code (0 for numbers not mapped).
int KbaseError_To_SKError(int e);
// Sets SK2_errno from the errno value of the last failed file call.
void SK2_GetFileError();
// Same, from an explicit errno value (platform calls return theirs).
void SK2_SetFileError(int err);
// One log line: " " + formatted text, on the status line and in the log file.
void SK2_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
