// The mail base's lock file, taken through the platform's file locks.
#include "mailbase/lock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "mailbase/errors.h"
#include "mailbase/reader_link.h"
#include "platform/dir.h"
#include "platform/lock.h"
#include "platform/system.h"

namespace {
// One process-wide lock object is polled until it is obtained, fails or the wait runs out.
// MB_HoldMailbase builds the start-up sequence on this: write lock first, then the check of the
// home directory, with each failure turned into a message and -1. On success the lock stays held
// until MB_UnlockMailbase or the end of the process.
platform::File_Lock g_lock;
constexpr int kPollMs = 100;
}  // namespace

const char* MB_LockPath() {
  static std::string path;
  // Rebuilt on each call to follow the home directory; an earlier returned pointer must not be
  // used after another call.
  path = std::string(SK2_SKDir()) + kMailbaseLockName;
  return path.c_str();
}

int MB_LockMailbase(MB_LockMode mode, int wait_seconds, const char* program) {
  const platform::LockKind kind =
      mode == MB_LockMode::Write ? platform::LockKind::Exclusive : platform::LockKind::Shared;
  const std::string path = MB_LockPath();
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    const int err = g_lock.try_lock(path, kind);
    if (err == 0) return 0;
    // Only EWOULDBLOCK means another holder; other errors end the wait at once.
    if (err != EWOULDBLOCK) {
      MB_SetFileError(err);
      return kMailbaseNoLock;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Tested after an attempt, so a wait of 0 still tries once; 60 allows roughly 600 tries at 100
    // ms.
    if (wait_seconds >= 0 && waited >= std::chrono::seconds(wait_seconds)) return kMailbaseBusy;
    if (!told) {
      if (wait_seconds < 0)
        std::fprintf(stderr, "%s: the mail base in %s is in use by another program; waiting ...\n", program,
                     SK2_SKDir());
      else
        std::fprintf(stderr, "%s: the mail base in %s is in use by another program; waiting up to %d seconds ...\n",
                     program, SK2_SKDir(), wait_seconds);
      std::fflush(stderr);
      told = true;
    }
    platform::sleep_ms(kPollMs);
  }
}

void MB_UnlockMailbase() { g_lock.unlock(); }

int MB_HoldMailbase(const char* program) {
  switch (MB_LockMailbase(MB_LockMode::Write, kMailbaseLockWait, program)) {
    case 0:
      if (const int err = platform::directory_writable(SK2_SKDir()); err != 0) {
        MB_SetFileError(err);
        std::fprintf(stderr, "%s: the home directory %s cannot be written (%s); nothing was changed\n", program,
                     SK2_SKDir(), Get_String(SK2_errno));
        // Released here because the caller gets -1 and would not expect to hold it.
        MB_UnlockMailbase();
        return -1;
      }
      return 0;
    case kMailbaseBusy:
      std::fprintf(stderr, "%s: the mail base in %s is still in use by another program; try again later\n",
                   program, SK2_SKDir());
      return -1;
    default:
      std::fprintf(stderr, "%s: cannot lock the mail base (%s): %s\n", program, MB_LockPath(),
                   Get_String(SK2_errno));
      return -1;
  }
}
