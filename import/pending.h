// Import steps that this build of PKTLOAD does not carry yet.  Each one is a
// visible gap: it logs that the step is not available and changes nothing,
// so a run shows exactly what it skipped.  They are replaced one by one by the
// real steps (mail base, message import, bulletins, noise filter, files
// library, welcome screen, summary and graph).
#pragma once

#include <string>
#include <vector>

#include "import/control.h"

namespace import {

// Logs " <step>: not available in this build".
void Step_Not_Available(const char* step);

// Mail base: SK2_Init and SK2_OpenMailbase; a mail base that cannot be
// opened ends the run with the warning "Failure to open the Message
// Database" and Terminate(0).
void Open_Mail_Base();
// Mail base: SK2_CloseMailbase and SK2_Exit's store and BBS-list part
// (nothing to do while the mail base cannot be opened).
void Close_Mail_Base();
// Mail base: open the BBS of the packet, or create it.
void Open_Or_Make_BBS(const Control_Header& header);
// Mail base: the three special conferences.
void Add_Special_Conferences(const std::string& bbs_id);
// Mail base: the user's name in the BBS record.
void Set_User_Name(const std::string& bbs_id, const std::string& name);
// Mail base: the conference list of the packet against the stored one, in
// file order (adding new conferences, asking about renamed ones).
void Reconcile_Conferences(const std::string& bbs_id, const std::vector<Control_Conference>& list);
// Mail base: purge of old messages and recount of unread ones.
void Scan_Message_Base(const std::string& bbs_id);
// Mail base: write the BBS record back.
void Close_BBS(const std::string& bbs_id);

// Files library: open and close its two store files (closing has nothing to
// do while it cannot be opened); add NEWFILES.DAT.
void Open_Files_Library();
void Close_Files_Library();
void Import_New_Files(const std::string& bbs_id);

// Noise filter, messages of one conference, bulletins/news/new-files copies.
void Load_Noise_Filter(const std::string& bbs_id);
void Import_Conference(const Control_Conference& conf);
void Copy_Bulletins(const std::string& bbs_id, const std::string& news_file);
// The copy routine packet disposal uses (modes 3 and 4): reports a failure
// other than "target kept", so the packet stays where it is.
int Copy_File_Unavailable(const std::string& source, const std::string& target, int overwrite);

}  // namespace import
