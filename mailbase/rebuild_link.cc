// The one place where the mail base calls the store's rebuild of a file
// pair.  The rebuild talks to the user on the plain terminal (duplicate key
// reports and its RETURN prompt), so a full-screen console hands the
// terminal back for the length of the rebuild and redraws afterwards.
#include "mailbase/bridge.h"
#include "mailbase/errors.h"
#include "mailbase/scan_summary.h"
#include "store/rebuild.h"
#include "ui/console.h"

int Mailbase_RebuildFile(IsamFileDef* def) {
  // A rebuild may leave out records: no scan summary of this run holds.
  MB_ScanSummaryChanged();
  Console_Suspend();
  int rc = RBLIFIL(def);
  Console_Resume();
  const kb::RebuildLoss lost = kb::last_rebuild_loss();
  if (lost.records > 0 || lost.bytes > 0) {
    SK2_Log("Rebuild of %s could not recover %u record(s), %llu byte(s).", def->fileName,
            static_cast<unsigned>(lost.records), static_cast<unsigned long long>(lost.bytes));
  }
  return rc;
}
