// Running the built PKTLOAD headless as a child of a benchmark: its standard
// error read through a pipe with every line timed, its CPU time, peak memory
// and read/write system calls; and the unpacker run alone, to take out of
// PKTLOAD's CPU figure.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench_pktload {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Pktload_Run {
  int status = -1;
  double unpacking_at = -1;  // seconds from the start to the unpacker's command line
  double unpacked_at = -1;   // to the first line after the unpacker
  double totals_at = -1;    // to the totals line
  double wall = 0;
  long peak_kb = 0;
  double cpu = 0;  // CPU seconds of PKTLOAD and the unpacker it ran
  std::string totals;
  std::string last;  // the last lines of standard error
  long lines = 0;
  std::vector<std::pair<double, std::string>> timed;  // every line of standard error with its time
  long long io_calls = -1;  // read- and write-type system calls of PKTLOAD (/proc/PID/io), -1 unknown
};

// Read- and write-type system calls of a process from /proc/PID/io.
inline long long Io_Calls(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (!f) return -1;
  char key[64];
  long long value = 0, sum = 0;
  int found = 0;
  while (std::fscanf(f, "%63s %lld", key, &value) == 2) {
    if (std::strcmp(key, "syscr:") == 0 || std::strcmp(key, "syscw:") == 0) {
      sum += value;
      ++found;
    }
  }
  std::fclose(f);
  return found == 2 ? sum : -1;
}

inline double Cpu_Seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double Process_Cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Cpu_Seconds(u);
}

inline Pktload_Run run_pktload(const std::string& pktload, const std::string& home, const std::string& packet) {
  Pktload_Run r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(fds[1], 2);
    close(fds[0]);
    if (chdir(home.c_str()) != 0) _exit(127);
    setenv("SKIMBT", (home + "/").c_str(), 1);
    execl(pktload.c_str(), pktload.c_str(), packet.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  FILE* err = fdopen(fds[0], "r");
  char buf[4096];
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (std::fgets(buf, sizeof buf, err)) {
    ++r.lines;
    r.timed.emplace_back(seconds(), buf);
    r.last += buf;
    if (r.last.size() > 4000) r.last.erase(0, r.last.size() - 2000);
    if (r.unpacking_at < 0 && std::strncmp(buf, "Executing: ", 11) == 0) r.unpacking_at = seconds();
    if (r.unpacked_at < 0 && std::strncmp(buf, " BBS ", 5) == 0) r.unpacked_at = seconds();
    if (std::strncmp(buf, " Total new mail:", 16) == 0) {
      r.totals_at = seconds();
      r.totals = buf;
    }
  }
  std::fclose(err);
  // The ended process is looked at before it is reaped: its counters are
  // still there.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) r.io_calls = Io_Calls(pid);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  r.wall = seconds();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peak_kb = u.ru_maxrss;
  r.cpu = Cpu_Seconds(u);
  return r;
}

// CPU seconds of an unpacker run like PKTLOAD's (unzip -ojqq into an empty
// directory), to take out of PKTLOAD's own figure.
inline double unpacker_cpu(const std::string& packet, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execlp("unzip", "unzip", "-ojqq", packet.c_str(), "-d", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  fs::remove_all(dir);
  return Cpu_Seconds(u);
}

}  // namespace bench_pktload
