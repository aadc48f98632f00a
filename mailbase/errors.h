// The log of the mail base, and (through util/errors.h) the error number
// SK2_errno, the strings table and the translation of store and file errors.
// The log is implemented in log.cc.
#pragma once

#include "util/errors.h"

// When set, SK2_Log appends its lines to SK_Directory + "SKIMBT.LOG".
extern bool LogFile;

// One log line: " " + formatted text, on the status line and in the log file.
void SK2_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A log line that reports progress (one per message added): written to the
// log file like any other, but shown as a progress text, which a headless run
// throttles.
void MB_LogProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the log file SK2_Log keeps open; the next line opens it again.
void MB_CloseLog();
