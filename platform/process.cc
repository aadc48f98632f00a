// POSIX implementation of child programs: fork, exec along PATH, wait.
//
// The exec failure travels from the child to the parent through a pipe whose
// write end is close-on-exec: a successful exec closes it unseen (the parent
// reads end of file), a failed one writes its errno and exits 127.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads exactly len bytes unless end of file comes first; EINTR retried.
ssize_t read_all(int fd, void* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = ::read(fd, static_cast<char*>(buf) + got, len - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Finds the program file along PATH (the name itself when it holds a '/').
// Only absolute PATH entries are searched: an empty or relative entry would
// mean the current directory, which for packers is the work directory full
// of packet contents.  Only executable regular files count; a match that is not executable gives
// EACCES unless an executable one comes later, no match at all ENOENT.  The
// file is then started with execv, so a file that is no program is ENOEXEC
// and never handed to a shell.
int find_program(const std::string& name, std::string* path) {
  if (name.find('/') != std::string::npos) {
    *path = name;
    return 0;
  }
  const char* env = ::getenv("PATH");
  std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  int err = ENOENT;
  size_t start = 0;
  for (;;) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (!dir.empty() && dir[0] == '/' && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) {
        *path = candidate;
        return 0;
      }
      err = EACCES;
    }
    if (colon == std::string::npos) return err;
    start = colon + 1;
  }
}

// Everything below runs in the forked child: only async-signal-safe calls.
[[noreturn]] void child_side(const char* program, char* const* argv, int report_fd, bool keep_stdio) {
  int err = 0;
  int null_fd = keep_stdio ? -1 : ::open("/dev/null", O_RDONLY);
  if (!keep_stdio &&
      (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)) {
    err = errno;
  } else {
    if (null_fd > STDERR_FILENO) ::close(null_fd);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program, argv);
    err = errno;
  }
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

int start_and_wait(const std::vector<std::string>& argv, ChildExit* out, bool keep_stdio) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::string program;
  if (int err = find_program(argv[0], &program); err != 0) return err;

  // Built before fork: the child must not allocate.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;

  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (pid == 0) {
    ::close(report[0]);
    child_side(program.c_str(), args.data(), report[1], keep_stdio);
  }

  ::close(report[1]);
  int exec_err = 0;
  ssize_t n = read_all(report[0], &exec_err, sizeof exec_err);
  ::close(report[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (n == static_cast<ssize_t>(sizeof exec_err)) return exec_err != 0 ? exec_err : ENOEXEC;
  // A torn report (should not happen) counts as a start failure too.
  if (n > 0) return EIO;

  if (WIFSIGNALED(status)) {
    out->signalled = true;
    out->code = WTERMSIG(status);
  } else {
    out->signalled = false;
    out->code = WEXITSTATUS(status);
  }
  return 0;
}

}  // namespace

int run_child(const std::vector<std::string>& argv, ChildExit* out) { return start_and_wait(argv, out, false); }

int run_child_on_terminal(const std::vector<std::string>& argv, ChildExit* out) {
  return start_and_wait(argv, out, true);
}

}  // namespace platform
