// Keeping a directory down to plain files: after an external unpacker has
// run, everything in the work directory that is not a regular file (symbolic
// links, devices, FIFOs, sockets, subdirectories with all they hold) is
// removed.  Links are never followed: a link is removed itself, whatever it
// points at.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Removes every entry of dir that is not a regular file; subdirectories go
// with their whole contents.  The names (relative to dir) of the top-level
// entries removed are appended to *removed when it is given.  Returns 0, or
// the errno value of the first failure (the walk goes on past it).
int remove_non_regular(const std::string& dir, std::vector<std::string>* removed);

}  // namespace platform
