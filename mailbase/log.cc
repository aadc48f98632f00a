// The log: every line is shown on the status line and, while the LogFile
// switch is on, appended to SKIMBT.LOG in the home directory.  Lines begin
// with one blank and end with a bare line feed; a log file that cannot be
// opened is skipped without a word.
#include <cstdarg>
#include <cstdio>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "platform/file.h"
#include "ui/dialogs.h"

bool LogFile = false;

void SK2_Log(const char* format, ...) {
  // 255-byte line: the leading blank, at most 253 characters, the terminator.
  char line[255];
  line[0] = ' ';
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line + 1, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) line[1] = '\0';

  Status(line, 0);

  if (!LogFile) return;
  platform::File f;
  if (f.open(config::text(Var.SK_Directory) + "SKIMBT.LOG", platform::OpenMode::Append) != 0) return;
  std::string text(line);
  text += '\n';
  size_t done = 0;
  f.write(text.data(), text.size(), &done);
}
