// The log: every line is shown on the status line and, while the LogFile
// switch is on, appended to SKIMBT.LOG in the home directory.  Lines begin
// with one blank and end with a bare line feed; a log file that cannot be
// opened is skipped without a word.
//
// The log file stays open for appending from its first line until the mail
// base is closed (MB_CloseLog); it is opened again when the home directory
// changes.  Each line goes out in one write of its own, so a run that dies
// loses at most the line being written.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "platform/file.h"
#include "ui/dialogs.h"

bool LogFile = false;

namespace {

platform::File g_log;
char g_log_home[sizeof Var.SK_Directory];  // home directory of the file g_log has open

}  // namespace

void MB_CloseLog() {
  g_log.close();
  std::memset(g_log_home, 0, sizeof g_log_home);
}

namespace {

// 255-byte line: the leading blank, at most 253 characters, the terminator.
constexpr size_t kLogLine = 255;

void format_line(char (&line)[kLogLine], const char* format, va_list args) {
  line[0] = ' ';
  int n = std::vsnprintf(line + 1, sizeof line - 1, format, args);
  if (n < 0) line[1] = '\0';
}

void append_line(const char (&line)[kLogLine]);

}  // namespace

void SK2_Log(const char* format, ...) {
  char line[kLogLine];
  va_list args;
  va_start(args, format);
  format_line(line, format, args);
  va_end(args);
  Status(line, 0);
  append_line(line);
}

void MB_LogProgress(const char* format, ...) {
  char line[kLogLine];
  va_list args;
  va_start(args, format);
  format_line(line, format, args);
  va_end(args);
  Status_Progress(line);
  append_line(line);
}

namespace {

void append_line(const char (&line)[kLogLine]) {
  if (!LogFile) return;
  if (!g_log.is_open() || std::memcmp(g_log_home, Var.SK_Directory, sizeof g_log_home) != 0) {
    MB_CloseLog();
    if (g_log.open(config::directory(Var.SK_Directory) + "SKIMBT.LOG", platform::OpenMode::Append) != 0) return;
    std::memcpy(g_log_home, Var.SK_Directory, sizeof g_log_home);
  }
  // The line and its line feed in one write.
  size_t len = std::strlen(line);
  char text[sizeof line + 1];
  std::memcpy(text, line, len);
  text[len] = '\n';
  size_t done = 0;
  g_log.write(text, len + 1, &done);
}

}  // namespace
