// Import steps that this build of PKTLOAD does not carry yet.  Each one is a
// visible gap: it logs that the step is not available and changes nothing,
// so a run shows exactly what it skipped.  They are replaced one by one by the
// real steps (bulletins, files library).
#pragma once

#include <string>

#include "import/control.h"

namespace import {

// Logs " <step>: not available in this build".
void Step_Not_Available(const char* step);

// Files library: open and close its two store files (closing has nothing to
// do while it cannot be opened); add NEWFILES.DAT.
void Open_Files_Library();
void Close_Files_Library();
void Import_New_Files(const std::string& bbs_id);

// Bulletins/news/new-files copies.
void Copy_Bulletins(const std::string& bbs_id, const std::string& news_file);
// The copy routine packet disposal uses (modes 3 and 4): reports a failure
// other than "target kept", so the packet stays where it is.
int Copy_File_Unavailable(const std::string& source, const std::string& target, int overwrite);

}  // namespace import
