// The single numbering of errors shown to the user: the process-wide error
// number SK2_errno, the numbered strings table with the texts of the error
// numbers (and the dialog words and questions), and the translation of store
// errors and of the operating system's file errors into that numbering.
// Implemented in errors.cc and strings.cc; every layer from here up sets and
// reads SK2_errno.  The log writer (SK2_Log) belongs to the mail base.
#pragma once

#include <cstdint>

// Process-wide error number of the last failed operation (0 = none).
extern int16_t SK2_errno;

// Number of texts in the strings table (numbers 0..305).
inline constexpr int kStringCount = 306;

// Error numbers of the strings table.  Numbers 1-35 follow the run-time
// library's error numbers, the rest are the system's own; the values are
// shown to the user and used as exit codes, so they never change.
inline constexpr int kErrNone = 0;                // "No error"
inline constexpr int kErrInvalidFunction = 1;     // "Invalid function number"
inline constexpr int kErrFileNotFound = 2;        // "Directory or File was not found"
inline constexpr int kErrPathNotFound = 3;        // "Path was not found"
inline constexpr int kErrTooManyOpen = 4;         // "There are too many open files"
inline constexpr int kErrAccessDenied = 5;        // "Access to the  requested file was denied"
inline constexpr int kErrBadFileNumber = 6;       // "Bad file number"
inline constexpr int kErrMemoryDestroyed = 7;     // "Memory blocks destroyed"
inline constexpr int kErrNoMemory = 8;            // "Not enough memory available for this operation"
inline constexpr int kErrBadMemoryBlock = 9;      // "Invalid memory block address"
inline constexpr int kErrBadEnvironment = 10;     // "Invalid environment"
inline constexpr int kErrInvalidFormat = 11;      // "Invalid format"
inline constexpr int kErrInvalidAccess = 12;      // "Invalid access code"
inline constexpr int kErrInvalidData = 13;        // "Invalid data"
inline constexpr int kErrInvalidDrive = 15;       // "Invalid drive specified or device does not exist"
inline constexpr int kErrRemoveCurrentDir = 16;   // "Attempt to remove the current directory"
inline constexpr int kErrNotSameDevice = 17;      // "Not same device"
inline constexpr int kErrNoMoreFiles = 18;        // "No more files are available"
inline constexpr int kErrInvalidArgument = 19;    // "Invalid argument"
inline constexpr int kErrArgumentList = 20;       // "Argument list was too long"
inline constexpr int kErrExecFormat = 21;         // "Exec format error"
inline constexpr int kErrCrossDevice = 22;        // "Cross-device link"
inline constexpr int kErrMathArgument = 33;       // "Math argument"
inline constexpr int kErrResultTooLarge = 34;     // "Result too large"
inline constexpr int kErrFileExists = 35;         // "File already exists"
inline constexpr int kErrUnknown = 36;            // "Unknown error code"
inline constexpr int kErrNoDiskSpace = 37;        // "Not enough disk space available"
inline constexpr int kErrConfigCorrupt = 38;      // "Configuration file is corrupt"
inline constexpr int kErrProgramCorrupt = 39;     // "Executible file is corrupt"
inline constexpr int kErrEndOfFile = 40;          // "End of file"
inline constexpr int kErrNoSuchFile = 41;         // "No such file or directory"
inline constexpr int kErrTooManyFiles = 42;       // "Too many open files"
inline constexpr int kErrMessageInBase = 43;      // "Message already in message base"
inline constexpr int kErrZipping = 44;            // "Error in ZIPing the file"
inline constexpr int kErrZipNoMemory = 45;        // "Not enough memory to load ZIP/UNZIP program"
inline constexpr int kErrZipNoFiles = 46;         // "No files found to add to ZIP"
inline constexpr int kErrWorkDiskFull = 47;       // "Work disk is full"
inline constexpr int kErrZipReadOnly = 48;        // "ZIP file is read only"
inline constexpr int kErrZipUnknown = 49;         // "Unkown error from ZIP/UNZIP"
inline constexpr int kErrZipCrc = 50;             // "ZIP file fails the CRC check"
inline constexpr int kErrZipFile = 51;            // "Error in the ZIP file"
inline constexpr int kErrZipEndOfFile = 52;       // "Unexpected End Of File in ZIP file"
inline constexpr int kErrArcing = 53;             // "Error encountered when ARCing file"
inline constexpr int kErrUnarcing = 54;           // "Error encountered when UNARCing file"
inline constexpr int kErrArjFatal = 55;           // "Fatal error while ARJ/UNARJ file"
inline constexpr int kErrArjCrc = 56;             // "CRC error in ARJ file"
inline constexpr int kErrArjSecurity = 57;        // "Security error in ARJ file"
inline constexpr int kErrDiskFullOrWrite = 58;    // "Disk full or write error"
inline constexpr int kErrArjOpen = 59;            // "Can't open ARJ file"
inline constexpr int kErrArjParameters = 60;      // "Bad parameters for ARJ/UNARJ"
inline constexpr int kErrArjNoMemory = 61;        // "Not enough memory to run ARJ/UNARJ"
inline constexpr int kErrArjUnknown = 62;         // "Unknown error code from ARJ/UNARJ"
inline constexpr int kErrLzhing = 63;             // "Error encountered when LZHing file"
inline constexpr int kErrUnlzhing = 64;           // "Error encountered when UNLZHing file"
inline constexpr int kErrZooing = 65;             // "Error encountered when ZOOing file"
inline constexpr int kErrUnzooing = 66;           // "Error encountered when UNZOOing file"
inline constexpr int kErrUnknownMethod = 67;      // "Unknown packing method recorded"
inline constexpr int kErrLauncherFatal = 68;      // "Fatal Error in Switch!"
inline constexpr int kErrUnsafeInterrupt = 69;    // "Switch! reports an unsafe interrupt"
inline constexpr int kErrUnknownConference = 70;  // "Unknown Conference"
inline constexpr int kErrMessageCancelled = 71;   // "Message cancelled"
inline constexpr int kErrTooManyBBSes = 72;       // "Maximum number of BBSes reached. Run SKConfig to increase"
inline constexpr int kErrNotCreated = 73;         // "Compressed file was NOT created"
inline constexpr int kErrStoreStart = 74;         // "Error initializing the ISAM functions"
inline constexpr int kErrDiskFull = 75;           // "Disk is full"
inline constexpr int kErrMessageExists = 76;      // "Message already exists in database"
inline constexpr int kErrNoHomeVariable = 77;     // "Environmental variable SKIMBT has not been set"
inline constexpr int kErrNoConfig = 78;           // "No Skimbit Configuration file was found"
inline constexpr int kErrConfigVersion = 79;      // "Configuration file is not for this version of Skimbit"
inline constexpr int kErrBadIndexFile = 80;       // "Illegal index file number"
inline constexpr int kErrNumberTooLarge = 81;     // "Number entered is too large"
// Store errors as the mail base numbers them (KbaseError_To_SKError) where
// callers test for them by name.
inline constexpr int kErrKeyExists = 128;         // store 2 "Key value already exists"
inline constexpr int kErrCannotOpen = 134;        // store 12 "Could not open index file"
inline constexpr int kErrNotFound = 184;          // store 101 "Could not find isam keyno request"

// Text number n (0..305) of the strings table; a number outside the table
// gets the text of number 36, "Unknown error code".
const char* Get_String(int n);
// Store error number -> mail-base error code (0 for numbers not mapped).
int KbaseError_To_SKError(int e);
// Sets SK2_errno from the errno value of the last failed file call.
void SK2_GetFileError();
// Same, from an explicit errno value (platform calls return theirs).
void MB_SetFileError(int err);
// The mail-base code MB_SetFileError stores for an errno value.
int FileError_To_SKError(int err);
