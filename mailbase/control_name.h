// The name under which a BBS's mail door takes control messages (DOOR.ID's
// CONTROLNAME), kept between runs in the BBS's directory: the import writes
// it whenever a packet brings a DOOR.ID, the reply export addresses its
// conference commands to it.
//
// File: SK_Directory + BBS identifier + "/DOORCTL.SK2", one DOS text line
// holding the name (at most 45 characters, no control characters).  No file
// means no name is known.
#pragma once

#include <string>

// The file's path for a BBS.
std::string MB_ControlNameFile(const char* id);
// Keeps name for the BBS (an empty name removes the file).  0, or the errno
// value of the failed write.
int MB_WriteControlName(const char* id, const std::string& name);
// The name kept for the BBS; empty when none is known.
std::string MB_ReadControlName(const char* id);
