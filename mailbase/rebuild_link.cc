// The one place where the mail base calls the store's rebuild of a file
// pair.  The rebuild talks to the user on the plain terminal (duplicate key
// reports and its RETURN prompt), so a full-screen console hands the
// terminal back for the length of the rebuild and redraws afterwards.
#include "mailbase/bridge.h"
#include "ui/console.h"

int Mailbase_RebuildFile(IsamFileDef* def) {
  Console_Suspend();
  int rc = RBLIFIL(def);
  Console_Resume();
  return rc;
}
