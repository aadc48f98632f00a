// REPMAKE's main flow (start-up, the export of the replies and the command
// messages, the packing of the reply packet) and its one exit routine after
// start-up, Terminate.
#pragma once

namespace repmake {

// Runs the whole export; returns the exit code for the paths that end before
// start-up (no usable identifier, configuration unreadable).  Every later
// path ends through Terminate.
int Repmake_Main(int argc, char** argv);

// Ends the run: logs and shows the current error when code is not 0, closes
// the mail base (which writes the configuration and the BBS list back),
// plays the closing sound, restores the screen and exits with code.
[[noreturn]] void Terminate(int code);

}  // namespace repmake

// Hook the mail base calls when it opens a BBS; REPMAKE keeps no taglines.
int Repmake_TaglinesRead(const char* id, void* p, int mode);
