// The mail-base steps of reading a packet's control file: open the packet's
// BBS or create it on its first import, add its special conferences, set its
// label and check its packet type, reconcile its conference list with the
// packet's (asking the user when a number is listed under a new name), post
// the abort notice, and purge old messages.
//
// Each step returns std::nullopt to go on, or the exit code with which the
// driver ends the run (Terminate); what the user must see has been shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <string>

#include "mailbase/records.h"

namespace import {

// What lines 1 to 5 of CONTROL.DAT say about the BBS (already trimmed).
struct Packet_BBS {
  std::string bbs_name;
  std::string where;
  std::string phone;
  std::string sysop_name;
  std::string bbs_id;
};

// Fills info from lines 1 to 5 and opens the BBS, or creates it with the
// new-BBS defaults (arc_type is the archiver the packet was unpacked with).
// *created tells which.  Ends the run with 5 when the BBS cannot be created,
// or when its record exists but cannot be read (it is never overwritten).
std::optional<int> Open_Or_Create_BBS(BBS_Config* info, const Packet_BBS& header, uint8_t arc_type,
                                      bool* created);

// Adds the three special conferences (existing ones stay), sets the label
// "Conference" and ends the run with 0 when the BBS is not a QWK BBS.
std::optional<int> Prepare_BBS(BBS_Config* info);

// Lines 7 of CONTROL.DAT: the user's name goes into UserName unless it is
// "SYSOP"; the Sysop flag is set (never cleared) when the name is "SYSOP" or
// the BBS's sysop name, both without regard to case.
void Record_User(BBS_Config* info, const std::string& user_name);

// Brings the conference list of the mail base in line with the packet's,
// one conference at a time in the order of CONTROL.DAT.
class Conference_Reconciler {
 public:
  // The timed question: lines (ended by nullptr), valid keys, time limit in
  // ticks; returns the position of the key pressed or -1 on time-out.
  using Ask_Function = std::function<int(const char* const* lines, const char* keys, long ticks)>;

  // conference is the driver's open-conference record, used by the dialog;
  // ask defaults to the console's AskUserTimed.
  Conference_Reconciler(BBS_Config* info, t_Conf* conference, Ask_Function ask = nullptr);

  // A new number is added as a non-member conference; a known number under
  // another name asks: 1 rename, 2 rename this and every later one, 3 post
  // the abort notice and end the run with 1, 4 or time-out keep the name.
  std::optional<int> Reconcile(uint16_t number, const std::string& name);

  bool rename_all() const { return rename_all_; }

 private:
  BBS_Config* info_;
  t_Conf* conference_;
  Ask_Function ask_;
  bool rename_all_ = false;
};

// Files the notice that the import was aborted in "Personal messages".
// 0, or -1 when it could not be filed (SK2_errno shown).
int Post_Abort_Notice(const BBS_Config& info);

// Removes old and deleted messages and recounts the member conferences.
int Purge_Old_Messages(BBS_Config* info);

}  // namespace import
