// The work directory's guard: PKTLOAD empties the work directory before and
// after every import and lets the unpacker prune it, so a configuration that
// makes it the home directory, a parent of it, a BBS's directory, the root or
// any directory holding a mail base is refused before anything is deleted.
#pragma once

#include <string>
#include <vector>

namespace import {

// Empty when work may be emptied; otherwise the reason it may not.  home is
// the home directory, bbs_dirs the directories of the BBSes in the list.
std::string Work_Directory_Refusal(const std::string& work, const std::string& home,
                                   const std::vector<std::string>& bbs_dirs);

}  // namespace import
