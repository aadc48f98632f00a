// The one place where the mail base calls the store's rebuild of a file
// pair, so that repair can be traced or replaced in one spot.
#include "mailbase/bridge.h"

int Mailbase_RebuildFile(IsamFileDef* def) { return RBLIFIL(def); }
