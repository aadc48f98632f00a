// PKTLOAD's main flow (start-up, every import step in order, the packet's
// disposal) and its one exit routine after start-up, Terminate.
#pragma once

namespace import {

// Runs the whole import; returns the exit code for the paths that end before
// start-up (no argument, configuration unreadable).  Every later path ends
// through Terminate.
int Pktload_Main(int argc, char** argv);

// Ends the run: closes the files library and the mail base (which writes the
// configuration back), plays the closing sound, waits up to 182 timer ticks
// for a key, restores the screen and exits with code.  (REPMAKE has its own
// Terminate; the namespace keeps the two apart where both are linked.)
[[noreturn]] void Terminate(int code);

}  // namespace import

// Hook the mail base calls when it opens a BBS; PKTLOAD keeps no taglines.
int Pktload_TaglinesRead(const char* id, void* p, int mode);
