// The import steps this build does not carry: each logs its absence.
#include "import/pending.h"

#include "mailbase/errors.h"

namespace import {

void Step_Not_Available(const char* step) { SK2_Log("%s: not available in this build", step); }

void Open_Mail_Base() { Step_Not_Available("Mail base"); }
void Close_Mail_Base() {}  // nothing was opened
void Open_Or_Make_BBS(const Control_Header&) { Step_Not_Available("Opening or creating the BBS"); }
void Add_Special_Conferences(const std::string&) { Step_Not_Available("Special conferences"); }
void Set_User_Name(const std::string&, const std::string&) { Step_Not_Available("Storing the user name"); }
void Reconcile_Conferences(const std::string&, const std::vector<Control_Conference>&) {
  Step_Not_Available("Checking the conference list against the mail base");
}
void Scan_Message_Base(const std::string&) { Step_Not_Available("Purging old messages"); }
void Close_BBS(const std::string&) { Step_Not_Available("Saving the BBS record"); }

void Open_Files_Library() { Step_Not_Available("Files library"); }
void Close_Files_Library() {}  // nothing was opened
void Import_New_Files(const std::string&) { Step_Not_Available("New files import"); }

void Load_Noise_Filter(const std::string&) { Step_Not_Available("Noise filter"); }
void Import_Conference(const Control_Conference& conf) {
  SK2_Log("Messages of conference %u %s: not available in this build", conf.number, conf.name.c_str());
}
void Copy_Bulletins(const std::string&, const std::string&) {
  Step_Not_Available("Copying bulletins, news and new-files listing");
}
int Copy_File_Unavailable(const std::string&, const std::string&, int) {
  Step_Not_Available("Copying the packet to the old-mail directory");
  return -1;
}

}  // namespace import
