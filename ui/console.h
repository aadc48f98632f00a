// Start and stop of the console, and its two modes.
//
// On a terminal (standard output is one) the console takes the terminal
// over: alternate screen (the shell's screen comes back untouched at the
// end), raw keys, the kit's screen drawn with only the changed cells, at most
// a few times a second while output streams, at once whenever a key is
// awaited.  Headless (standard output is not a terminal, or forced): nothing
// is drawn; status lines, dialogs and questions go to standard error as plain
// UTF-8 lines.  Progress texts (those ending in "...") come out at most a few
// a second, the newest pending one always before any other line, any key
// wait and the end; other status texts (log lines) come out at once.  Keys
// come from standard input,
// and once it is exhausted a timed wait times out at once and a question
// takes its default.  The in-memory screen is kept the same in both modes.
//
// Every way out restores the terminal: Console_Stop, exit(), SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and the crash signals.
#pragma once

#include <string>

// Forces headless mode for the next Console_Start (tests, batch runs).
void Console_Force_Headless(bool on);
// Video start-up: sizes the screen (80 columns; the terminal's rows when it
// has 25 to 50, else 25), picks the mode, takes the terminal over and saves
// the DOS screen (the terminal's own screen stays on its normal buffer).
// Returns 0; when the terminal cannot be taken over the console runs
// headless.
int Console_Start();
// The start of both programs' console: Console_Start, the cursor hidden, the
// mouse at its configured level, and the M (monochrome) and B (BIOS output)
// options of the command line set in the configuration, which is written
// back at the end so they persist.
void Console_Start_Program(bool mono_option, bool bios_option);
// Final restore: last status line out, terminal given back.  Idempotent.
void Console_Stop();
bool Console_Headless();
// Draws what changed now (force) or when the last drawing is old enough.
void Console_Flush(bool force);
// Around a child program that uses the terminal: gives the terminal back
// and takes it again with a full redraw.  Nothing headless.
void Console_Suspend();
void Console_Resume();

// Headless output.  A status line (throttled; the newest pending one is
// kept) and a line shown at once (dialogs, questions), both converted from
// code page 437.  Trailing blanks are dropped.
void Console_Status_Line(const std::string& text);
void Console_Message_Line(const std::string& text);
// Writes out a pending status line.
void Console_Flush_Status();
