// Temporary plain-text console services used until the windowed console
// lands: status lines and dialogs go to standard error, questions take their
// default answer.  To be replaced whole by the console layer.
#include <cstdio>

#include "mailbase/errors.h"
#include "ui/dialogs.h"

int Open_Window(int, int, int, int, int, const char*, int, int, int) { return -1; }
void Close_Window() {}
void Calc_Window(int height, int width, int, int* srow, int* scol, int* erow, int* ecol) {
  *srow = (25 - height) / 2 - 1;
  *scol = (80 - width) / 2 - 1;
  *erow = *srow + height + 1;
  *ecol = *scol + width + 1;
}
void Dialog(const char* text, const char* title, int, int, int) { std::fprintf(stderr, "%s: %s\n", title, text); }
void Warning(const char* text) { Dialog(text, "WARNING", 0, 13, 8); }
void Information(const char* text) { Dialog(text, "INFORMATION", 0, 5, 7); }
void Error() {
  if (SK2_errno == 0) return;
  std::fprintf(stderr, "ERROR: %d %s\n", SK2_errno, Get_String(SK2_errno));
  SK2_errno = 0;
}
int AskUser(int, const char*) { return 1; }
int AskUserTimed(const char* const*, const char*, long) { return -1; }
int wgetchft(const char*, int, long) { return -1; }
void Status(const char* text, int) { std::fprintf(stderr, "%s\n", text); }
void SK2_Title(const char*, const char*) {}
