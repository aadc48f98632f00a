// Ctrl-Break (SIGINT) handling.
#pragma once

namespace platform {

// Installs handler for Ctrl-Break (SIGINT).  When it returns 0 the program
// ends at once with exit status 130, without its own clean-up: only the
// break clean-up below runs (to give the terminal back).  Any other return
// value lets the program go on.
void install_break_handler(int (*handler)());

// A function run just before a break ends the program; it must be safe to
// run inside a signal handler (write, tcsetattr).  nullptr removes it.
void set_break_cleanup(void (*cleanup)());

}  // namespace platform
