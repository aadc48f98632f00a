// POSIX terminal control: termios raw mode, the alternate screen, poll()-based
// input with a time-out, and restore handlers for exit and signals.  The
// restore path uses only async-signal-safe calls (write, tcsetattr, sigaction,
// raise) so it may run inside a signal handler.
#include "platform/terminal.h"

#include "platform/breakkey.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Mode switches undone on leaving: alternate screen, wrap, cursor, colours.
constexpr char kEnterSeq[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveSeq[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

struct termios g_saved;                     // modes before terminal_enter
struct termios g_raw;                       // our modes while taken over
volatile sig_atomic_t g_active = 0;         // terminal taken over
volatile sig_atomic_t g_resized = 0;        // SIGWINCH seen
bool g_atexit_installed = false;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction g_old_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe restore.
void restore_now() {
  if (!g_active) return;
  g_active = 0;
  write_all(STDOUT_FILENO, kLeaveSeq, sizeof kLeaveSeq - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

void on_fatal_signal(int sig) {
  int saved_errno = errno;
  restore_now();
  // Back to the disposition the program had, then deliver the signal again
  // so the process ends (or is handled) as it would have without us.
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
  }
  errno = saved_errno;
  raise(sig);
}

void on_winch(int) { g_resized = 1; }

// Ctrl-Z: the shell gets its terminal back while we are stopped; on resume
// the terminal is taken again and the whole screen drawn anew.
void on_tstp(int) {
  int saved_errno = errno;
  bool was_active = g_active != 0;
  if (was_active) {
    write_all(STDOUT_FILENO, kLeaveSeq, sizeof kLeaveSeq - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  }
  signal(SIGTSTP, SIG_DFL);
  // The signal is blocked while its handler runs: let the raised one through.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGTSTP, on_tstp);
  if (was_active) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw);
    write_all(STDOUT_FILENO, kEnterSeq, sizeof kEnterSeq - 1);
    g_resized = 1;
  }
  errno = saved_errno;
}

void at_exit_restore() { restore_now(); }

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool terminal_size(int* rows, int* cols) {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

int terminal_enter() {
  if (g_active) return 0;
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return errno;
  struct termios raw = g_saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!g_atexit_installed) {
    std::atexit(at_exit_restore);
    g_atexit_installed = true;
  }
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kFatalSignals[i], &sa, &g_old_actions[i]);
  }
  struct sigaction sw;
  std::memset(&sw, 0, sizeof sw);
  sw.sa_handler = on_winch;
  sigemptyset(&sw.sa_mask);
  sigaction(SIGWINCH, &sw, nullptr);
  sw.sa_handler = on_tstp;
  sigaction(SIGTSTP, &sw, nullptr);
  g_raw = raw;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return errno;
  g_active = 1;
  // A Ctrl-Break handler installed later ends the program through its own
  // clean-up: the terminal is given back there too.
  set_break_cleanup(restore_now);
  write_all(STDOUT_FILENO, kEnterSeq, sizeof kEnterSeq - 1);
  return 0;
}

void terminal_leave() {
  if (!g_active) return;
  restore_now();
  set_break_cleanup(nullptr);
  signal(SIGTSTP, SIG_DFL);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
    sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
}

bool terminal_active() { return g_active != 0; }

void terminal_write(std::string_view bytes) { write_all(STDOUT_FILENO, bytes.data(), bytes.size()); }

void terminal_bell() {
  if (g_active) write_all(STDOUT_FILENO, "\a", 1);
}

int input_byte(int timeout_ms) {
  struct pollfd p;
  p.fd = STDIN_FILENO;
  p.events = POLLIN;
  for (;;) {
    p.revents = 0;
    int r = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0) {
      if (errno == EINTR) {
        if (g_resized) return -1;  // let the caller redraw
        continue;
      }
      return -2;
    }
    if (r == 0) return -1;
    unsigned char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return -1;
    return -2;
  }
}

bool terminal_resized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

}  // namespace platform
