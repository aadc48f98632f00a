// The single numbering of errors shown to the user (SK2_errno), the numbered
// strings table, the translation of store and file errors into it, and the
// log.  Implemented in errors.cc, strings.cc and log.cc.
#pragma once

#include <cstdint>

// Process-wide error number of the last failed operation (0 = none).
extern int16_t SK2_errno;
// When set, SK2_Log appends its lines to SK_Directory + "SKIMBT.LOG".
extern bool LogFile;

// Number of texts in the strings table (numbers 0..305).
inline constexpr int kStringCount = 306;

// Error numbers the library sets by name (texts in the strings table).
inline constexpr int kErrNone = 0;
inline constexpr int kErrPathNotFound = 3;      // "Path was not found"
inline constexpr int kErrAccessDenied = 5;      // "Access to the  requested file was denied"
inline constexpr int kErrBadFileNumber = 6;     // "Bad file number"
inline constexpr int kErrNoMemory = 8;          // "Not enough memory available for this operation"
inline constexpr int kErrInvalidAccess = 12;    // "Invalid access code"
inline constexpr int kErrUnknown = 36;          // "Unknown error code"
inline constexpr int kErrConfigCorrupt = 38;    // "Configuration file is corrupt"
inline constexpr int kErrEndOfFile = 40;        // "End of file"
inline constexpr int kErrNoSuchFile = 41;       // "No such file or directory"
inline constexpr int kErrNoConfig = 78;         // "No Skimbit Configuration file was found"
inline constexpr int kErrConfigVersion = 79;    // "Configuration file is not for this version of Skimbit"

// Text number n (0..305) of the strings table; a number outside the table
// gets the text of number 36, "Unknown error code".
const char* Get_String(int n);
// Store error number -> mail-base error code (0 for numbers not mapped).
int KbaseError_To_SKError(int e);
// Sets SK2_errno from the errno value of the last failed file call.
void SK2_GetFileError();
// Same, from an explicit errno value (platform calls return theirs).
void SK2_SetFileError(int err);
// The mail-base code SK2_SetFileError stores for an errno value.
int FileError_To_SKError(int err);
// One log line: " " + formatted text, on the status line and in the log file.
void SK2_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the log file SK2_Log keeps open; the next line opens it again.
void MB_CloseLog();
