// POSIX SIGINT handler behind the Ctrl-Break handler of the programs.
#include "platform/breakkey.h"

#include <csignal>
#include <unistd.h>

namespace platform {

namespace {

int (*volatile g_handler)() = nullptr;
void (*volatile g_cleanup)() = nullptr;

// A nonzero result resumes the interrupted program; zero, or no handler at all, runs the cleanup
// and ends.
extern "C" void on_sigint(int) {
  int (*handler)() = g_handler;
  if (handler && handler() != 0) return;
  if (void (*cleanup)() = g_cleanup) cleanup();
  // _exit skips atexit functions, static destructors and stdio flushing, none of which may run
  // inside a signal handler.
  _exit(130);
}

}  // namespace

void install_break_handler(int (*handler)()) {
  g_handler = handler;
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

void set_break_cleanup(void (*cleanup)()) { g_cleanup = cleanup; }


}  // namespace platform
