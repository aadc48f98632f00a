// Child programs: start one found along PATH, wait for it, and tell how it
// ended.
//
// A child runs in the caller's current directory with standard input from
// /dev/null (it must not take the keys meant for us) and its standard output
// and error both on our standard error (so nothing scribbles over a drawn
// screen).  Signal dispositions the child inherits are reset to the default.
#pragma once

#include <string>
#include <vector>

namespace platform {

// How a child ended.
struct ChildExit {
  bool signalled = false;  // killed by a signal instead of exiting
  int code = 0;            // exit status (0..255), or the signal number
};

// Runs argv[0] (looked up along the absolute entries of PATH unless it
// contains a '/'; never in the current directory through an empty or
// relative entry; only an
// executable regular file is taken, and a file that is no program is refused
// with ENOEXEC rather than given to a shell) with argv as
// its arguments and waits for it.  Returns 0 when the child ran (its end in
// *out), or the errno value of why it could not be started: the reason the
// exec failed inside the child is passed back through a close-on-exec pipe,
// so ENOENT, ENOEXEC, E2BIG, EACCES... arrive exactly.  An empty argv or an
// empty program name is ENOENT.
int run_child(const std::vector<std::string>& argv, ChildExit* out);

// The same for a program that talks to the user (a text editor): the child
// keeps our standard input, output and error.
int run_child_on_terminal(const std::vector<std::string>& argv, ChildExit* out);

}  // namespace platform
