// Program start-up shared by both tools: the configuration into Var, the
// Ctrl-Break handler, start-up settings, and the date and time style.
#pragma once

#include <cstdint>

// Start-up modes.
inline constexpr int kModeReader = 0;   // the interactive reader (configuration required)
inline constexpr int kModeImport = 2;   // PKTLOAD
inline constexpr int kModeExport = 3;   // REPMAKE

// Where the interactive reader draws its clock; set here, never drawn by
// these tools.
struct t_Clock {
  uint8_t row;
  uint8_t col_day;
  uint8_t col_date;
  uint8_t col_time;
  uint8_t color;
};
extern t_Clock Clock;

// Prints "Reading configuration file ..." (to standard error when standard
// output is not a terminal), installs c_break, reads CONFIG.SK2 into Var (it
// must exist only in mode 0) and applies the start-up settings.  0, or -1
// with SK2_errno set: the program shows the reason (Error()) and ends with
// code 1.
int Init_Reader(int mode);

// The Ctrl-Break handler: 0, so the program ends at once.
int c_break();
