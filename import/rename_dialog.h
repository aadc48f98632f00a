// The question asked when the packet lists a conference number under another
// name than the mail base has for it.
//
//   LINE  TEXT
//   1     "The mail packet reports conference number %u is named %s"
//   2     "Skimbit has conference number %u listed as %s"
//   3     "1. Rename this %-20.20s       " (the BBS's word for a conference)
//   4     "2. Rename ALL conferences                 "
//   5     "3. Abort PKTLOAD so you can check CONTROL.DAT"
//   6     "4. Continue without any action            "
//
// Keys "1234"; the wait is the configuration's StatusDelay in timer ticks.
// Once "2" was answered, every later mismatch of the run is renamed without
// asking.
#pragma once

#include <array>
#include <string>

namespace import {

inline constexpr size_t kDialogLineSize = 81;  // each line's buffer

enum class Rename_Action {
  Rename,    // take the packet's name
  Abort,     // post the notice and end the run with code 1
  Keep,      // keep the stored name (answer 4 or no answer in time)
};

// The six lines, each cut to 80 characters as its buffer holds.
std::array<std::string, 6> Rename_Dialog_Lines(unsigned packet_number, const std::string& packet_name,
                                               unsigned stored_number, const std::string& stored_name,
                                               const std::string& label);

// The answer to one mismatch: asks through ask (lines, keys, ticks -> index
// of the key or -1) unless rename_all is already set, which answer "2" sets.
using Ask_Function = int (*)(const char* const* lines, const char* keys, long ticks);
Rename_Action Ask_Rename(const std::array<std::string, 6>& lines, long ticks, bool* rename_all,
                         Ask_Function ask);

// The notice posted to "Personal messages" when the user aborts.
inline constexpr char kAbortNoticeFrom[] = "PKTLOAD";
inline constexpr char kAbortNoticeSubject[] = " ** Message from PKTLOAD **";
inline constexpr char kAbortNoticeText[] =
    "\nPlease run PKTLOAD in the interactive mode. Your sysop has either renamed\n"
    "or moved one or more conferences.\n";

}  // namespace import
