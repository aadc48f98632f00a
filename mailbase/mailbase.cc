// Start and end of the mail base, and the BBS: open, set up, close, and its
// configuration file <ID>.CFG in the home directory.
#include "mailbase/mailbase.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>

#include "mailbase/bbslist.h"
#include "mailbase/bridge.h"
#include "mailbase/errors.h"
#include "mailbase/message_fields.h"
#include "mailbase/reader_link.h"
#include "mailbase/scan_summary.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "util/dates.h"

uint16_t u_Today = 0;
char Message_Base_Dir[81] = "";

namespace {
int no_taglines(const char*, void*, int) { return 1; }

constexpr int kQwkNameField = 25;  // longest name or subject of a QWK header

std::string cfg_path(const char* id) { return std::string(SK2_SKDir()) + id + ".CFG"; }
}  // namespace

int (*TaglinesRead)(const char* id, void* p, int mode) = no_taglines;

bool MB_ValidBBSID(const char* id) {
  if (id == nullptr) return false;
  const size_t len = std::strlen(id);
  if (len == 0 || len > 8) return false;
  if (std::strcmp(id, ".") == 0 || std::strstr(id, "..") != nullptr) return false;
  // Every key of the mail base begins with the identifier, and a record of
  // the store whose first byte is 0xFF reads as deleted.
  if (static_cast<unsigned char>(id[0]) == 0xFF) return false;
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(id[i]);
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') return false;
  }
  // The BBS's directory must not be the work directory, which every import
  // empties.
  std::string work = SK2_WorkDir();
  while (!work.empty() && work.back() == '/') work.pop_back();
  if (!work.empty() && strcasecmp(work.c_str(), (std::string(SK2_SKDir()) + id).c_str()) == 0) return false;
  if (strcasecmp(id, "WORK") == 0) return false;  // the work directory a home starts with
  return true;
}

int SK2_InitKbase(int buffers) {
  const int r = INTISAM(buffers, 15, 32);
  if (r != 0) {
    STPUSR();
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(r));
    return -1;
  }
  return 0;
}

int SK2_CloseKbase() {
  const int r = CLISAM();
  if (r != 0) {
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(r));
    return -1;
  }
  return 0;
}

int SK2_Init() {
  SK2_Log(" ");
  SK2_Log("Date: %s   Time: %s", date2().c_str(), time1().c_str());
  u_Today = SK2_GetDate();
  if (SK2_InitKbase(MB_KbaseBuffers()) != 0) return -1;
  SK2_ReadBBSList();
  return 0;
}

int SK2_OpenMessages() {
  MB_FillMailDef(&mail);
  const int r = KBase_OpenFile(&mail);
  MB_ScanSummaryMailOpened();
  return r;
}

// A scan summary kept by this run is written once MAIL has its new close
// stamp.
int SK2_CloseMessages() {
  const int r = KBase_CloseFile(&mail);
  MB_ScanSummaryMailClosed(r);
  return r;
}

int SK2_OpenMailbase() {
  if (SK2_OpenMessages() != 0) return -1;
  if (SK2_InitConferences() != 0) return -1;
  return 0;
}

// A close that fails (a full disk while the last nodes and headers are
// written) is reported: the files are then left flagged for the rebuild.
int SK2_CloseMailbase() {
  int result = 0;
  if (mail.assignedFileNumber >= 0 && SK2_CloseMessages() != 0) result = -1;
  const int16_t first = SK2_errno;
  if (conferences.assignedFileNumber >= 0 && SK2_CloseConferences() != 0) result = -1;
  if (first != 0) SK2_errno = first;
  MB_CloseLog();
  return result;
}

int SK2_Exit() {
  int result = 0;
  if (MB_WriteConfig() != 0) result = -1;
  if (SK2_WriteBBSList() != 0) result = -1;
  if (mail.assignedFileNumber >= 0) SK2_CloseMessages();
  if (conferences.assignedFileNumber >= 0) SK2_CloseConferences();
  SK2_CloseKbase();
  MB_CloseLog();
  return result;
}

int SK2_ReadBBSConfig(BBS_Config* cfg, const char* id) {
  if (!MB_ValidBBSID(id)) {
    SK2_errno = kErrInvalidArgument;
    return -1;
  }
  platform::File f;
  if (int err = f.open(cfg_path(id), platform::OpenMode::Read); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  // Read aside: a record that is refused leaves the caller's as it was.
  BBS_Config rec{};
  size_t done = 0;
  if (int err = f.read_at(0, &rec, sizeof rec, &done); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  // A short file is not a BBS record.
  if (done != sizeof rec) {
    SK2_errno = kErrEndOfFile;
    return -1;
  }
  // A record that does not carry the identifier it was opened by, or whose
  // field lengths are out of range, is refused: its identifier would name
  // directories and keys.
  if (std::memchr(rec.BBS_ID, '\0', sizeof rec.BBS_ID) == nullptr || std::strcmp(rec.BBS_ID, id) != 0 ||
      rec.Name_Length < 0 || rec.Name_Length > kQwkNameField || rec.Subj_Length < 0 ||
      rec.Subj_Length > kQwkNameField || rec.Max_Msg_Lines < 0 || rec.Msg_Line_Length < 0) {
    SK2_errno = kErrConfigCorrupt;
    return -1;
  }
  *cfg = rec;
  // The texts of a record read from disk are kept inside their fields.
  cfg->BBS_Name[sizeof cfg->BBS_Name - 1] = '\0';
  cfg->BBS_ID[sizeof cfg->BBS_ID - 1] = '\0';
  cfg->UserName[sizeof cfg->UserName - 1] = '\0';
  cfg->Label[sizeof cfg->Label - 1] = '\0';
  return 0;
}

// The record is written to a new file that replaces the old one, so a run
// that dies half-way leaves the previous record in place.
int SK2_WriteBBSConfig(const BBS_Config* cfg) {
  if (!MB_ValidBBSID(cfg->BBS_ID)) {
    SK2_errno = kErrInvalidArgument;
    return -1;
  }
  if (int err = platform::write_file_atomic(cfg_path(cfg->BBS_ID), cfg, sizeof *cfg); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  return 0;
}

int SK2_OpenBBS(BBS_Config* cfg, const char* id) {
  std::memset(cfg->BBS_ID, 0, sizeof cfg->BBS_ID);
  MB_CopyField(cfg->BBS_ID, sizeof cfg->BBS_ID, id, 8);
  MB_Trim(cfg->BBS_ID);
  MB_SetConfigID(cfg->BBS_ID);
  cfg->set_TaglineFile(static_cast<unsigned>(TaglinesRead(id, nullptr, 2)));
  char bbs_id[sizeof cfg->BBS_ID];
  std::memcpy(bbs_id, cfg->BBS_ID, sizeof bbs_id);
  if (SK2_ReadBBSConfig(cfg, bbs_id) != 0) return -1;
  MB_SetConfigSysop(cfg->Sysop());
  MB_ListBBS(cfg);  // a BBS whose first import was cut short gets its list entry
  return 0;
}

int SK2_MakeBBS(BBS_Config* cfg) {
  if (!MB_ValidBBSID(cfg->BBS_ID)) {
    SK2_errno = kErrInvalidArgument;
    return -1;
  }
  const std::string dir = std::string(SK2_SKDir()) + cfg->BBS_ID;
  if (dir.size() >= sizeof Message_Base_Dir) {
    SK2_errno = kErrPathNotFound;
    return -1;
  }
  std::memcpy(Message_Base_Dir, dir.c_str(), dir.size() + 1);
  const int err = platform::make_directory(dir);
  if (!platform::directory_exists(dir)) {
    // Run-time numbering: access denied, else path not found.
    SK2_errno = (err == EACCES) ? 5 : 3;
    return -1;
  }
  MB_AddSpecialConferences(cfg);
  SK2_WriteBBSConfig(cfg);
  return SK2_AddBBSList(cfg->BBS_ID, cfg->BBS_Name, cfg->Compression_Pgm, cfg->Packet) == 0 ? 0 : -1;
}

int SK2_CloseBBS(BBS_Config* cfg) {
  SK2_UpdateBBSList(cfg);
  return SK2_WriteBBSConfig(cfg);
}

void SK2_SetSysopFlag(BBS_Config* cfg, int on) {
  MB_SetConfigSysop((on & 1) != 0);
  cfg->set_Sysop(static_cast<unsigned>(on));
}

void SK2_SetUserName(BBS_Config* cfg, const char* name, int limit) {
  const size_t n = (limit >= 0 && limit < 45) ? static_cast<size_t>(limit) : 45;
  std::memset(cfg->UserName, 0, sizeof cfg->UserName);
  MB_CopyField(cfg->UserName, sizeof cfg->UserName, name, n);
  MB_TrimRight(cfg->UserName);
}
