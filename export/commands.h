// The command file <ID>.CMD: conference requests (join, drop, reset the
// last-read pointer) that the interactive reader queued for the BBS, turned
// into command messages for the BBS's mail door.
//
// File: SK_Directory + identifier + ".CMD", DOS text.  A line ends at the
// first carriage return or line feed; a longer line than 80 characters is
// taken in pieces of 80, each a line of its own.  Words are separated by
// runs of blanks; keywords are upper case and compared exactly.
//
//   LINE                       SUBJECT           TEXT
//   ADD conference             "ADD"             "ADD conference"
//   DROP conference            "DROP"            "DROP conference"
//   RESET conference message   "RESET message"   "RESET conference message"
//
// Any other line, and a keyword without the words it needs, is skipped.
//
// The message comes from the user (the BBS's UserName).  When the door's
// control name is known (DOOR.ID's CONTROLNAME, kept by the import) and the
// conference word is a conference number, the message is addressed to that
// name in that conference, as doors take commands; otherwise it has no
// addressee and conference 0.
#pragma once

#include <string>
#include <vector>

#include "mailbase/records.h"
#include "util/paths.h"

namespace repmake {

struct Command {
  std::string keyword;     // "ADD", "DROP" or "RESET"
  std::string conference;  // the conference word as written
  std::string message;     // RESET only: the message word
};

// The usable commands of a command file, in order.
std::vector<Command> Read_Commands(TextFile& file);

// Fills the header part and text of msg for one command (the header is
// cleared first; the rest of the record is left alone).
void Command_Message(const Command& command, const char* bbs_id, const char* user_name,
                     const std::string& control_name, t_SK2_Msg* msg);

}  // namespace repmake
