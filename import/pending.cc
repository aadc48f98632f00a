// The import steps this build does not carry: each logs its absence.
#include "import/pending.h"

#include "mailbase/errors.h"

namespace import {

void Step_Not_Available(const char* step) { SK2_Log("%s: not available in this build", step); }

void Open_Files_Library() { Step_Not_Available("Files library"); }
void Close_Files_Library() {}  // nothing was opened
void Import_New_Files(const std::string&) { Step_Not_Available("New files import"); }

void Copy_Bulletins(const std::string&, const std::string&) {
  Step_Not_Available("Copying bulletins, news and new-files listing");
}
int Copy_File_Unavailable(const std::string&, const std::string&, int) {
  Step_Not_Available("Copying the packet to the old-mail directory");
  return -1;
}

}  // namespace import
