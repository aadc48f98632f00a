// The Ctrl-Break handler: a handler that returns non-zero lets the program
// go on.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/breakkey.h"

namespace {

volatile std::sig_atomic_t g_handler_calls = 0;

TEST(BreakKey, HandlerReturningNonZeroGoesOn) {
  g_handler_calls = 0;
  platform::install_break_handler([] {
    g_handler_calls = g_handler_calls + 1;
    return 1;
  });
  std::raise(SIGINT);
  EXPECT_EQ(1, g_handler_calls);  // it ran, and the program is still here
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
