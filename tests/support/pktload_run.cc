// PKTLOAD (or REPMAKE) as a child program, and the packets the tests give it.
#include "support/pktload_run.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/file.h"
#include "platform/process.h"

namespace testing_support {

// Runs programs of the build as child processes whose standard streams are files, and turns how
// they ended into a result. The Run_ functions chain a start and a finish step; both need the same
// home, because the output passes through .stdout and .stderr there. Two children at once in one
// home would therefore overwrite each other's output. Zip_Packet stands apart and builds input
// archives.
std::string Test_Binary(const std::string& program) {
  const char* dir = std::getenv("MAIL_BINARY_DIR");
  return std::string(dir ? dir : MAIL_BINARY_DIR) + "/" + program;
}

pid_t Start_Child(const Child_Setup& setup) {
  pid_t pid = fork();
  // The parent, or a failed fork with -1, leaves here. Everything below runs in the child and ends
  // in execv or _exit, so the test runner's exit handlers don't run a second time.
  if (pid != 0) return pid;
  int in = open(setup.in_path.empty() ? "/dev/null" : setup.in_path.c_str(), O_RDONLY);
  int out = open(setup.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(setup.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The files are opened before chdir, so relative paths still refer to the parent's directory.
  if (in < 0 || out < 0 || err < 0 || chdir(setup.cwd.c_str()) != 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (const auto& [name, value] : setup.env) {
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
  if (setup.file_size_limit > 0) {
    // An ignored signal stays ignored across execv, so this also holds in the started program.
    signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
    rlimit limit{setup.file_size_limit, setup.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  signal(SIGPIPE, SIG_IGN);  // a write to a pipe without reader fails instead
  if (setup.user >= 0) {
    const auto id = static_cast<uid_t>(setup.user);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(kCannotSwitchUser);
  }
  std::vector<std::string> argv = {setup.binary};
  argv.insert(argv.end(), setup.args.begin(), setup.args.end());
  std::vector<char*> cargv;
  // These pointers lead into the strings of argv, which must stay unchanged until execv.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  execv(cargv[0], cargv.data());
  _exit(127);
}

int Wait_Child(pid_t pid, double seconds) {
  if (pid < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  // Polls with pauses of 1, 2, 4, 8, 16, 32 and then 50 ms, so short runs are noticed quickly and
  // long ones cost little.
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) return -1;
    // Tested only after waitpid, so a child that has already ended reports its own code even past
    // the limit.
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(pause);
  }
  // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t Start_Pktload(const std::string& home, const std::vector<std::string>& args, const std::string& keys,
                    rlim_t file_size_limit) {
  return Start_Program("PKTLOAD", home, args, keys, file_size_limit);
}

pid_t Start_Program(const std::string& program, const std::string& home, const std::vector<std::string>& args,
                    const std::string& keys, rlim_t file_size_limit, int user) {
  Child_Setup setup{Test_Binary(program), args, home, {{"SKIMBT", home + "/"}, {"SKMBT", ""}},
                    "", home + "/.stdout", home + "/.stderr", file_size_limit, user};
  if (!keys.empty()) {
    setup.in_path = home + "/.stdin";
    // The -1 passes through Wait_Child, so the finish step reports code -1.
    if (platform::write_file_atomic(setup.in_path, keys.data(), keys.size()) != 0) return -1;
  }
  return Start_Child(setup);
}

Run_Result Finish_Pktload(const std::string& home, pid_t pid) {
  Run_Result r;
  r.code = Wait_Child(pid);
  // A timeout (-2) goes on, so the output written before the kill is still collected.
  if (r.code == -1) return r;
  platform::read_file(home + "/.stdout", &r.out);
  platform::read_file(home + "/.stderr", &r.err);
  platform::remove_file(home + "/.stdout");
  platform::remove_file(home + "/.stderr");
  platform::remove_file(home + "/.stdin");
  return r;
}

Run_Result Run_Pktload(const std::string& home, const std::vector<std::string>& args,
                       const std::string& keys) {
  return Finish_Pktload(home, Start_Pktload(home, args, keys));
}

Run_Result Run_Program(const std::string& program, const std::string& home, const std::vector<std::string>& args,
                       const std::string& keys, int user) {
  return Finish_Pktload(home, Start_Program(program, home, args, keys, 0, user));
}

std::string Zip_Packet(const std::string& dir, const std::string& name,
                       const std::map<std::string, std::string>& files) {
  std::string src = dir + "/src";
  std::filesystem::create_directory(src);
  // With -j zip drops directories: src/A is stored as A.
  std::vector<std::string> cmd = {"zip", "-j", "-q", dir + "/" + name};
  for (const auto& [file, text] : files) {
    EXPECT_EQ(platform::write_file_atomic(src + "/" + file, text.data(), text.size()), 0);
    cmd.push_back(src + "/" + file);
  }
  platform::ChildExit end;
  EXPECT_EQ(platform::run_child(cmd, &end), 0);
  EXPECT_EQ(end.code, 0);
  // Leaves no files behind for a later call with the same dir.
  std::filesystem::remove_all(src);
  return dir + "/" + name;
}

}  // namespace testing_support
