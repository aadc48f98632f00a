// Running child programs: Spawn (screen kept, template variables replaced,
// the command started directly or, with a leading "!", through Switch) and
// Switch, the program's side of the launcher.
//
// Results: the child's exit status, or -1 when it could not be started, the
// reason in SK2_errno:
//
//   START FAILURE            SK2_errno
//   program not found        41 "No such file or directory"
//   not enough memory         8 "Not enough memory available for this operation"
//   invalid argument         19 "Invalid argument"
//   argument list too long   20 "Argument list was too long"
//   not an executable        21 "Exec format error"
//   anything else            36 "Unknown error code"
//
// A command longer than 255 characters (before or after its template
// variables), a "!" command longer than 127, or a line of more than 19 words
// is refused with 20 and never cut.  After every child the current directory
// becomes the configured Directory.
#pragma once

#include <cstddef>
#include <string>

// What a child program needs from the configuration.
struct Child_Env {
  std::string directory;       // Directory: current directory after a child
  std::string temp_directory;  // Temp_Directory: screen file, launcher swap
  // Replaces template variables in place in a buffer of size bytes; false
  // (text untouched) when the result does not fit.  None when null.
  bool (*process_vars)(char* text, size_t size) = nullptr;
};

// Error number for the errno value of a failed start.
int Exec_Error_Number(int err);

// Runs command (clear: clear the screen first).  Returns the child's exit
// status, or -1 with SK2_errno set when it cannot be started.  A child that
// is killed by a signal gives 128 + the signal number.
int Spawn(const Child_Env& env, const char* command, int clear);

// Launcher statuses of Switch, beside 0 (the child ran).
inline constexpr int SWITCH_SIGNALLED_BASE = 256;  // + signal: "unsafe interrupt"

// Runs command (without its "!") after printing "Executing: <command>" on the
// console (standard error when standard output is not a terminal); the
// current directory is the same before and after.  Returns the child's exit
// status with SK2_errno 0; a child killed by a signal gives launcher status
// 256 + signal with SK2_errno 69 "Switch! reports an unsafe interrupt"; a
// child that cannot be started gives -1 with the start failure's number.
int Switch(const Child_Env& env, const char* command);
