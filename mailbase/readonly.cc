// Read-only opening of the mail base files.
#include "mailbase/readonly.h"

#include <string>

#include "mailbase/errors.h"
#include "mailbase/files.h"
#include "platform/file.h"

namespace {
int Open_Read_Only(IsamFileDef* def) {
  def->dataMode |= KB_MODE_READONLY;
  def->indexMode |= KB_MODE_READONLY;
  if (OPNIFIL(def) == 0) return 0;
  SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
  return -1;
}
}  // namespace

bool MB_MailbaseExists() {
  IsamFileDef messages, areas;
  MB_FillMailDef(&messages);
  MB_FillConfDef(&areas);
  // The store names a file pair's data file base name + ".dat".
  return platform::file_exists(std::string(messages.fileName) + ".dat") &&
         platform::file_exists(std::string(areas.fileName) + ".dat");
}

int MB_OpenMailbaseReadOnly() {
  MB_FillMailDef(&mail);
  if (Open_Read_Only(&mail) != 0) return -1;
  MB_FillConfDef(&conferences);
  if (Open_Read_Only(&conferences) != 0) {
    CLIFIL(&mail);
    return -1;
  }
  return 0;
}
