// Opening a store file with create-or-rebuild, closing it, reading by mode.
//
// Open sequence:
//   OPNIFIL ok ----------------------------------------------> 0
//   error 12 (missing) -> CREIFIL -> CLIFIL -> OPNIFIL -> (as below)
//                          CREIFIL fails -> log, end process with 1
//   error 14/15/19 -> rebuild -> OPNIFIL ok -> 0, else -1
//   other error -> STPUSR, -1
#include "mailbase/bridge.h"

#include <cstdlib>

#include "mailbase/errors.h"

namespace {
// Exit code of a run whose missing store file cannot be created.
constexpr int kExitCreateFailed = 1;

[[noreturn]] void exit_process(int code) { std::exit(code); }
}  // namespace

void (*KBase_EndProcess)(int code) = exit_process;

int KBase_OpenFile(IsamFileDef* def) {
  if (OPNIFIL(def) == 0) return 0;
  SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
  SK2_Log("Could not open file %s. Error code %d.", def->fileName, SK2_errno);
  if (isam_err == KB_ERR_OPEN) {
    SK2_Log("Attempting to create %s database.", def->fileName);
    if (CREIFIL(def) != 0) {
      SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
      SK2_Log("Could not create %s. Error code %d on file %d.", def->fileName, SK2_errno, isam_fil);
      KBase_EndProcess(kExitCreateFailed);
      return -1;  // reached only when the hook returns (tests)
    }
    CLIFIL(def);
    OPNIFIL(def);
  }
  if (isam_err == KB_ERR_CORRUPT || isam_err == KB_ERR_COMPACTED || isam_err == KB_ERR_DATA_EXISTS) {
    SK2_Log("Attempting a rebuild of %s.", def->fileName);
    if (Mailbase_RebuildFile(def) != 0) {
      SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
      SK2_Log("Rebuild failed with Error #%d", SK2_errno);
      STPUSR();
      return -1;
    }
    SK2_Log("Rebuild was successful.");
    if (OPNIFIL(def) == 0) return 0;
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
    SK2_Log("UNEXPECTED ERROR ON REOPEN #%d", SK2_errno);
    STPUSR();
    return -1;
  }
  if (isam_err != 0) {
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
    STPUSR();
    return -1;
  }
  SK2_errno = 0;
  return 0;
}

int KBase_CloseFile(IsamFileDef* def) {
  def->fileNumber = -1;
  if (CLIFIL(def) != 0) {
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
    return -1;
  }
  return 0;
}

int KBase_ReadRec(void* buf, int mode, int keyno) {
  SK2_errno = 0;
  int r;
  switch (mode) {
    case kReadFirst: r = FRSREC(keyno, buf); break;
    case kReadNext: r = NXTREC(keyno, buf); break;
    case kReadPrevious: r = PRVREC(keyno, buf); break;
    case kReadEqual: r = EQLREC(keyno, buf, buf); break;
    case kReadLast: r = LSTREC(keyno, buf); break;
    case kReadNotBelow: r = GTEREC(keyno, buf, buf); break;
    default: return -1;
  }
  SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(r));
  return r;
}
