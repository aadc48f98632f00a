// Opening a store file with create-or-rebuild, closing it, reading by mode.
//
// Open sequence:
//   OPNIFIL ok, a known pair unchanged since our clean close --> 0
//   OPNIFIL ok, checker finds nothing ------------------------> 0
//   OPNIFIL ok, a known pair the checker finds damaged -> as error 14
//   error 12 (missing) -> CREIFIL -> CLIFIL -> OPNIFIL -> (as below)
//                          CREIFIL fails -> log, end process with 1
//   error 14/15/19 or a damaged header -> rebuild -> OPNIFIL ok -> 0, else -1
//   error 12 with the data file there -> rebuild (the index file is made anew)
//   data file missing or shorter than its header -> what is left goes -> create
//   other error -> STPUSR, -1
#include "mailbase/bridge.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "mailbase/close_stamp.h"
#include "mailbase/errors.h"
#include "platform/file.h"
#include "store/check.h"
#include "store/kbase.h"

namespace {
// Exit code of a run whose missing store file cannot be created.
constexpr int kExitCreateFailed = 1;

[[noreturn]] void exit_process(int code) { std::exit(code); }
}  // namespace

void (*KBase_EndProcess)(int code) = exit_process;

namespace {

// Store errors of a file whose header is damaged or unreadable: the pair is
// rebuilt from its data file like one left open by a crash.
bool rebuildable(int err) {
  switch (err) {
    case KB_ERR_UNKNOWN_TYPE: case KB_ERR_CORRUPT: case KB_ERR_COMPACTED: case KB_ERR_DATA_EXISTS:
    case KB_ERR_MEMBER_INFO: case KB_ERR_READ: case KB_ERR_NODE_TOO_LARGE: case KB_ERR_VERSION:
    case KB_ERR_MAXLEN: case KB_ERR_VARKEY_DISABLED:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Pairs whose last open matched their close stamp, with that stamp.
static std::map<std::string, std::string>& opened_on_stamp() {
  static std::map<std::string, std::string> pairs;
  return pairs;
}

bool KBase_OpenedOnStamp(const char* fileName, std::string* stamp) {
  const auto it = opened_on_stamp().find(fileName);
  if (it == opened_on_stamp().end()) return false;
  *stamp = it->second;
  return true;
}

// A pair whose layout this system knows (the mail base, the files library)
// is checked whole before use: damage in a part this run would never read
// must not stay in the file to grow with every later change.  The first
// problem found is logged; the pair is then rebuilt as a corrupt one.
// The check reads every node and record, so it is left out while the pair
// is exactly as our own clean close left it (its close stamp matches):
// nobody has written it since.  Every read still checks the nodes it uses.
static bool found_damaged(const IsamFileDef* def) {
  const kb::CheckFileDef* known = kb::known_definition(def->fileName);
  if (known == nullptr || !platform::file_exists(std::string(def->fileName) + ".dat")) return false;
  if (std::string stamp; MB_CloseStampMatches(def->fileName, &stamp)) {
    opened_on_stamp()[def->fileName] = stamp;
    return false;
  }
  const kb::CheckReport report = kb::check_files(def->fileName, known);
  if (report.ok()) return false;
  SK2_Log("%s is damaged: %s", def->fileName, report.problems.front().c_str());
  return true;
}

// A file of the pair that is there but that this process may not write
// (permission bits, a read-only disk): the errno value of the refusal, or 0.
static int write_refused(const std::string& dat, const std::string& idx, std::string* which) {
  for (const std::string* path : {&dat, &idx}) {
    if (!platform::file_exists(*path)) continue;
    platform::File f;
    const int err = f.open(*path, platform::OpenMode::ReadWrite);
    if (err == EACCES || err == EPERM || err == EROFS) {
      *which = *path;
      return err;
    }
  }
  return 0;
}

int KBase_OpenFile(IsamFileDef* def) {
  opened_on_stamp().erase(def->fileName);
  if (OPNIFIL(def) == 0) {
    if (!found_damaged(def)) return 0;
    CLIFIL(def);
    isam_err = KB_ERR_CORRUPT;
  }
  SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
  SK2_Log("Could not open file %s. Error code %d.", def->fileName, SK2_errno);
  const std::string dat = std::string(def->fileName) + ".dat", idx = std::string(def->fileName) + ".idx";
  // A pair the user has made read-only stays exactly as it is: it is neither
  // rebuilt nor created anew over that protection.
  std::string refused;
  if (const int err = isam_err == KB_ERR_OPEN ? write_refused(dat, idx, &refused) : 0; err != 0) {
    MB_SetFileError(err);
    SK2_Log("The file %s cannot be written: %s", refused.c_str(), Get_String(SK2_errno));
    STPUSR();
    return -1;
  }
  int64_t datLen = 0;
  const bool haveDat = platform::file_exists(dat) && platform::file_length(dat, &datLen) == 0;
  if ((isam_err == KB_ERR_OPEN || rebuildable(isam_err)) && (!haveDat || datLen < kb::kHeaderSize)) {
    // No data file, or one too short for its header: nothing to rebuild
    // from.  What is left of the pair goes, and the pair is created anew.
    if (haveDat || platform::file_exists(idx)) {
      SK2_Log("Nothing is left of %s to rebuild from; a new, empty %s is created.", def->fileName, def->fileName);
      platform::remove_file(dat);
      platform::remove_file(idx);
    }
    isam_err = KB_ERR_OPEN;
  } else if (isam_err == KB_ERR_OPEN) {
    isam_err = KB_ERR_CORRUPT;  // the data file is there: its index file is made anew from it
  }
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
  if (rebuildable(isam_err)) {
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

namespace {

// True when a file of the pair was closed with its update flag set: the
// store found it damaged while it was open.
bool closed_damaged(const IsamFileDef* def) {
  for (const char* ext : {".dat", ".idx"}) {
    platform::File f;
    uint8_t flag = 0;
    size_t done = 0;
    if (f.open(std::string(def->fileName) + ext, platform::OpenMode::Read) == 0 &&
        f.read_at(kb::H_UPDATE, &flag, 1, &done) == 0 && done == 1 && flag != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int KBase_CloseFile(IsamFileDef* def) {
  opened_on_stamp().erase(def->fileName);
  def->fileNumber = -1;
  if (CLIFIL(def) != 0) {
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
    SK2_Log("Could not close %s. Error code %d.", def->fileName, SK2_errno);
    return -1;
  }
  // Damage found while the pair was open is repaired now, not left to fail
  // the next run: the open rebuilds it.
  if (isam_damaged > 0 && closed_damaged(def)) {
    SK2_Log("%s was found damaged while in use.", def->fileName);
    if (KBase_OpenFile(def) != 0) return -1;
    def->fileNumber = -1;
    if (CLIFIL(def) != 0) {
      SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
      SK2_Log("Could not close %s. Error code %d.", def->fileName, SK2_errno);
      return -1;
    }
  }
  // Closed cleanly by us: the stamp lets the next open leave out the whole
  // check as long as nobody else writes the pair.  A pair open for reading
  // only is left as it was, its stamp too.
  if (kb::known_definition(def->fileName) != nullptr && ((def->dataMode | def->indexMode) & KB_MODE_READONLY) == 0) {
    if (closed_damaged(def)) {
      MB_RemoveCloseStamp(def->fileName);
    } else {
      MB_WriteCloseStamp(def->fileName);
    }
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
