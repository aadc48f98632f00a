// Init_Reader and the Ctrl-Break handler.
#include "config/startup.h"

#include <cstdio>

#include "config/reader_config.h"
#include "platform/breakkey.h"
#include "platform/terminal.h"
#include "util/dates.h"
#include "util/errors.h"

t_Clock Clock = {};

int c_break() { return 0; }

int Init_Reader(int mode) {
  std::FILE* out = platform::stdout_is_terminal() ? stdout : stderr;
  std::fputs("Reading configuration file ...\n", out);
  std::fflush(out);

  platform::install_break_handler(c_break);

  if (Read_ReaderConfig(Var, mode == kModeReader) != 0) {
    // Which directory did not fit, and how long it may be.
    if (!ReaderConfig_Problem().empty()) std::fprintf(out, "%s\n", ReaderConfig_Problem().c_str());
    return -1;
  }

  Var.set_HotKeysOn(true);
  Var.set_ScreenBlank(false);
  Var.set_BlankerActive(false);
  if (mode == kModeReader && Var.VideoTimeout > 0) Var.set_BlankerActive(true);

  // No digitised-sound driver exists on this platform.
  Var.set_DigiDriver(false);

  Clock = {1, 49, 61, 72, static_cast<uint8_t>(Var.Menu_select & 0xFF)};

  // The overlay cache of the DOS build has no counterpart here.

  dtinit();
  dtSetTime(0, static_cast<unsigned char>(Var.time_sep[0]));
  // An empty date separator would end the date text after its first part:
  // the locale's separator stays then.
  unsigned char date_sep = static_cast<unsigned char>(Var.date_sep[0]);
  dtSetDate(Var.date_fmt, date_sep != 0 ? date_sep : _date_sep);
  return 0;
}
