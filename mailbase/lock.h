// The lock of the mail base: a lock file in the home directory that every
// program changing the mail base (PKTLOAD, REPMAKE, mbtool) holds
// exclusively for its whole run, and that readers hold shared, so that no
// program reads or writes MAIL, AREAS, the BBS records or a command file
// while another one is changing them.  The lock ends with the process.
#pragma once

// The lock file, in SK_Directory.  It holds nothing; only its lock counts.
inline constexpr char kMailbaseLockName[] = "MAILBASE.LCK";
// Seconds PKTLOAD and REPMAKE wait for the mail base before giving up.
inline constexpr int kMailbaseLockWait = 60;

enum class MB_LockMode { Read, Write };

// Results of MB_LockMailbase besides 0 (held).
inline constexpr int kMailbaseBusy = 1;     // another program still holds it
inline constexpr int kMailbaseNoLock = -1;  // the lock file cannot be used (SK2_errno set)

// Takes the lock for the rest of the process.  wait_seconds: 0 gives up at
// once, a negative value waits without limit.  While it waits it says so
// once on standard error, prefixed with program.  Returns 0, kMailbaseBusy
// or kMailbaseNoLock.
int MB_LockMailbase(MB_LockMode mode, int wait_seconds, const char* program);
void MB_UnlockMailbase();
// Path of the lock file of the current home directory.
const char* MB_LockPath();

// Start-up of a program that changes the mail base: the write lock, waiting
// up to kMailbaseLockWait seconds, in a home directory this process can
// write (the configuration, the BBS list and the BBS records are replaced
// through files beside them).  0 when held; otherwise the reason is on
// standard error and the program ends with its start-up failure code.
int MB_HoldMailbase(const char* program);
