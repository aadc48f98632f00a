// The text terminal: whether standard output is one, its size, raw keyboard
// mode with the alternate screen, byte output, byte input with a time-out,
// and the restore of the terminal on every way out of the program (normal
// exit, fatal and terminating signals).  Nothing here knows about cells or
// colours; the console renderer builds the sequences written through it.
#pragma once

#include <string_view>

namespace platform {

// True when standard output is a terminal.
bool stdout_is_terminal();
// True when standard input is a terminal.
bool stdin_is_terminal();
// The terminal's size in rows and columns; false when it cannot be told.
bool terminal_size(int* rows, int* cols);

// Takes the terminal over: raw keyboard (no echo, no line editing; Ctrl-C
// still raises SIGINT), alternate screen, no automatic wrap.  Installs the
// restore for exit and for SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash
// signals, a SIGWINCH catcher (redraw) and a Ctrl-Z handler that gives the
// terminal back while stopped.  Returns 0 or the errno value.
int terminal_enter();
// Gives the terminal back as it was (normal screen, cursor shown, colours
// reset, saved modes).  Safe to call more than once; does nothing when the
// terminal was never taken.
void terminal_leave();
// True while the terminal is taken over.
bool terminal_active();

// Writes bytes to standard output (whole, retrying EINTR).
void terminal_write(std::string_view bytes);
// Rings the terminal bell (only while the terminal is taken over).
void terminal_bell();

// One byte of standard input: the byte, -1 when timeout_ms passed first
// (a negative time-out waits without limit), -2 at end of input or on error.
int input_byte(int timeout_ms);

// True once since the last call when the terminal was resized.
bool terminal_resized();

}  // namespace platform
