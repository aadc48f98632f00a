// PKTLOAD (or REPMAKE) run as a child program in a scratch home directory,
// the way the interactive reader starts it: SKIMBT names the home, which is also the
// current directory, and standard input carries the keys typed.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct Run_Result {
  int code = -1;    // exit code, 128 + signal, or -2 when it ran out of time
  std::string out;  // standard output
  std::string err;  // standard error (the headless console's lines)
};

// How a test starts a child program: its absolute path and arguments, the
// directory it runs in, environment changes (an empty value unsets), where
// its standard input comes from ("": /dev/null) and where its output goes.
// A file_size_limit above 0 keeps every file it writes below that many bytes,
// as a full disk would; a write to a pipe without reader fails instead of
// ending it.  A user id of 0 or above runs the child as that user (and its
// group of the same number), for a root test that needs permission bits to
// count.
struct Child_Setup {
  std::string binary;
  std::vector<std::string> args;
  std::string cwd;
  std::map<std::string, std::string> env;
  std::string in_path, out_path, err_path;
  rlim_t file_size_limit = 0;
  int user = -1;
};
// The child's process id, or -1.  A child that cannot take the user given
// ends with kCannotSwitchUser.
pid_t Start_Child(const Child_Setup& setup);
constexpr int kCannotSwitchUser = 126;

// Every test child runs under this time limit: a hang fails the test instead
// of holding up the suite.
constexpr double kChildTimeLimit = 120;
// Waits for the child at most seconds, then kills it (SIGKILL) and reaps it.
// Its exit code, 128 + signal, or -2 when it ran out of time (-1: no such
// child).
int Wait_Child(pid_t pid, double seconds = kChildTimeLimit);
// A program of the build by its name (PKTLOAD, REPMAKE, mbtool).
std::string Test_Binary(const std::string& program);

// Runs the built PKTLOAD with args in home, with keys as its standard input
// (none: /dev/null).
Run_Result Run_Pktload(const std::string& home, const std::vector<std::string>& args,
                       const std::string& keys = "");

// The same in two steps, for a test that acts while the import runs (kills
// it): the child's process id, or -1.  A file_size_limit above 0 keeps every
// file the child writes below that many bytes, as a full disk would.
pid_t Start_Pktload(const std::string& home, const std::vector<std::string>& args, const std::string& keys = "",
                    rlim_t file_size_limit = 0);
// Waits for a started PKTLOAD and collects its exit code and output.
Run_Result Finish_Pktload(const std::string& home, pid_t pid);

// The same for any program of the build (PKTLOAD, REPMAKE).  A write to a
// pipe without reader fails in the child instead of ending it.
pid_t Start_Program(const std::string& program, const std::string& home, const std::vector<std::string>& args,
                    const std::string& keys, rlim_t file_size_limit, int user = -1);
Run_Result Run_Program(const std::string& program, const std::string& home, const std::vector<std::string>& args,
                       const std::string& keys = "", int user = -1);

}  // namespace testing_support

namespace testing_support {

// Zips files (name -> contents, stored under their bare names) into
// dir/name and returns that path; a failure fails the running test.
std::string Zip_Packet(const std::string& dir, const std::string& name,
                       const std::map<std::string, std::string>& files);

}  // namespace testing_support
