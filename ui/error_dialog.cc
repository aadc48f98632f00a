// The error dialog: the text of the current error number.
#include <cstdio>

#include "ui/dialogs.h"
#include "ui/sounds.h"
#include "util/errors.h"

void Error() {
  if (SK2_errno == 0) return;
  char text[300];
  const char* message = Get_String(SK2_errno);
  std::snprintf(text, sizeof text, "\xFA%d\xFA %s", SK2_errno, message ? message : "");
  Dialog(text, "ERROR", SK2_errno, Kind_Error, Snd_Error);
  SK2_errno = 0;
}
