// The mail base's view of the reader configuration Var.
#include "mailbase/reader_link.h"

#include <algorithm>
#include <cstring>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/message_fields.h"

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
