// The mail base's view of the reader configuration Var.
#include "mailbase/reader_link.h"

#include <algorithm>
#include <cstring>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/message_fields.h"
#include "platform/dir.h"
#include "platform/file.h"

#include <string>

// The fields are read through config::text so that a field stored without
// its terminator never runs into the next one.
const char* SK2_SKDir() {
  static std::string dir;
  dir = config::directory(Var.SK_Directory);
  return dir.c_str();
}

const char* SK2_WorkDir() {
  static std::string dir;
  dir = config::directory(Var.Work_Directory);
  return dir.c_str();
}

int MB_MakeWorkDirectory() {
  std::string dir = SK2_WorkDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (platform::directory_exists(dir)) return 0;
  if (const int err = platform::make_directory(dir); err != 0) {
    MB_SetFileError(err);
    SK2_Log("The work directory %s cannot be made: %s", SK2_WorkDir(), Get_String(SK2_errno));
    return -1;
  }
  return 0;
}

// Fewer buffers than the store can start with are raised to its minimum.
constexpr int kMinKbaseBuffers = 3;
int MB_KbaseBuffers() { return Var.KbaseBuffers == 0 ? 12 : std::max<int>(Var.KbaseBuffers, kMinKbaseBuffers); }
int MB_MaxBBSes() { return Var.MaxBBSes; }
int MB_DefaultMaxDays() { return Var.max_days; }
bool MB_AllMail() { return Var.AllMail(); }
bool MB_YourMail() { return Var.YourMail(); }
bool MB_DelUnread() { return Var.DelUnread(); }

void MB_SetConfigID(const char* id) {
  std::memset(Var.ID, 0, sizeof Var.ID);
  MB_CopyField(Var.ID, sizeof Var.ID, id, sizeof Var.ID - 1);
}

void MB_SetConfigSysop(bool on) { Var.set_Sysop(on); }

int MB_WriteConfig() { return Write_ReaderConfig(Var) == 0 ? 0 : -1; }
