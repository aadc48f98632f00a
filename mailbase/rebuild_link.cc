// The one place where the mail base calls the store's rebuild of a file
// pair (RBLIFIL).  Until the rebuild is part of the store this reports
// failure with the open error that asked for it, so a damaged file is
// refused rather than used.
#include "mailbase/bridge.h"

int Mailbase_RebuildFile(IsamFileDef* def) {
  (void)def;
  // TODO(connect): return RBLIFIL(def);
  if (isam_err == 0) isam_err = 14;
  return isam_err;
}
