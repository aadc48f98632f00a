// Import into a large mail base: how the cost of importing one packet grows
// with the number of messages already in the base.
//
// For each base size N a mail base is built once and kept (in DIR/base-N):
// a first PKTLOAD run of a one-message packet of BBS "BENCH" sets up the
// configuration, the BBS and its conferences, then messages 1 .. N-1 of the
// same generator are filed through the mail-base library in packets of
// 2,000, conference by conference, as an import files them (not timed; its
// time is printed).  Then a packet of the next P messages (new numbers) is
// imported by the built PKTLOAD, headless, into a copy of the base, R times;
// the copy is stamped as our own clean close stamps a pair, so PKTLOAD opens
// it as it would open the base it closed itself.  Figures per imported
// message, the median of the R runs:
//   CPU     PKTLOAD's CPU time less the unpacker's (run alone)
//   wall    PKTLOAD's run less the time from the unpacker's command line to
//           the " BBS " line
//   rw      read- and write-type system calls (/proc/PID/io)
//   scan    the CPU time of the purge scan (which visits every message of
//           the BBS) run alone through the library on a copy: the same
//           function PKTLOAD runs; "rest" is CPU less scan
//   rescan  the same scan run again in a new process after the first one
//           closed the base: it may leave out the conferences its scan
//           summary still describes
//   next    PKTLOAD's CPU time for a second packet (the next P messages)
//           imported right after the first into the same copy, as the
//           import of the next day's packet finds the base
//   adds    the CPU time of filing the packet's messages through the
//           library alone on such a copy (conversion, adds, final close),
//           and its read/write system calls
//   peak    PKTLOAD's peak resident memory
// and the depth of the four MAIL indexes (from the checker, once per base).
// With --checked one more run per size opens the copy without its stamp, so
// the whole-pair check runs as it does on a pair changed by someone else.
//
//   scale_bench [--dir D] [--packet P] [--runs R] [--checked] [sizes ...]
//       default: D $TMPDIR/scale_bench, P 1000, R 3, sizes 1000 10000 100000 1000000
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/pktload_child.h"
#include "bench/qwk_packet.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/close_stamp.h"
#include "mailbase/conferences.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/maintenance.h"
#include "mailbase/message_fields.h"
#include "store/check.h"
#include "util/dates.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench_pktload::Pktload_Run;

constexpr long kBatch = 2000;  // messages filed per conference pass while building
constexpr char kBBS[] = "BENCH";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "scale_bench: %s\n", what.c_str());
  std::exit(1);
}

double cpu_of(const rusage& u) { return bench_pktload::Cpu_Seconds(u); }

// Fills a message record from message i of the packet generator, as the
// import converts it (date received today, so the purge keeps it).
void fill(t_SK2_Msg* r, const bench_packet::Msg& m, uint16_t today) {
  SK2_NewMsg(r);
  SK2_SetBBS(r, kBBS);
  SK2_MsgConference(r, m.conference);
  SK2_SKMsgConference(r, m.conference);
  SK2_MsgNumber(r, static_cast<int32_t>(m.number));
  SK2_MsgTo(r, m.to.c_str(), 45);
  SK2_MsgFrom(r, m.from.c_str(), 45);
  SK2_MsgSubject(r, m.subject.c_str(), 50);
  r->date = static_cast<uint16_t>((94 << 9) | (1 << 5) | 1);  // 01-01-94, as in the packet
  r->time = static_cast<uint16_t>(12 << 11);
  SK2_DateRcvd(r, today);
  SK2_MsgEcho(r, 1);
  SK2_PersonalMsg(r, m.to == bench_packet::kUser);
  const size_t len = std::min(m.text.size(), sizeof r->text - 1);
  std::memcpy(r->text, m.text.data(), len);
  r->text[len] = '\0';
  SK2_MsgSize(r, static_cast<uint16_t>(len));
  r->Text_size = static_cast<uint16_t>(len);
  SK2_NumLines(r, static_cast<uint16_t>(std::count(m.text.begin(), m.text.end(), '\n')));
}

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Files messages first .. first + count - 1 into the base in home (the
// current directory of this child process).  With fd, the CPU seconds of
// filing them (conversion, adds, the final close) and the read/write system
// calls meanwhile go there.
int file_messages(const std::string& home, long first, long count, int fd = -1) {
  if (chdir(home.c_str()) != 0) return 2;
  setenv("SKIMBT", (home + "/").c_str(), 1);
  Var = Reader_Vars{};
  if (Read_ReaderConfig(Var, true) != 0) return 3;
  // No console here: the status line is off while filing, and on again
  // before SK2_Exit writes the configuration back.
  const bool statusLine = Var.StatusLine();
  Var.set_StatusLine(false);
  LogFile = Var.LogFile();
  if (SK2_Init() != 0 || SK2_OpenMailbase() != 0) return 4;
  BBS_Config cfg{};
  if (SK2_OpenBBS(&cfg, kBBS) != 0) return 5;
  const uint16_t today = SK2_GetDate();
  auto record = std::make_unique<t_SK2_Msg>();
  std::vector<bench_packet::Msg> batch;
  t_Conf conf{};
  double cpu = 0;
  const long long io_start = bench_pktload::Io_Calls(getpid());
  for (long at = first; at < first + count; at += kBatch) {
    batch.clear();
    for (long i = at; i < std::min(first + count, at + kBatch); ++i) batch.push_back(bench_packet::message(i));
    std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.conference < b.conference; });
    const double start = cpu_now();
    int open = -1;
    for (const auto& m : batch) {
      if (m.conference != open) {
        if (open >= 0) SK2_CloseConference(&conf);
        if (SK2_OpenConference(kBBS, &conf, m.conference) != 0) return 6;
        open = m.conference;
      }
      fill(record.get(), m, today);
      if (SK2_AddMessageToConference(&conf, record.get()) != 0) return 7;
    }
    if (open >= 0) SK2_CloseConference(&conf);
    cpu += cpu_now() - start;
  }
  const double start = cpu_now();
  SK2_CloseBBS(&cfg);
  Var.set_StatusLine(statusLine);
  SK2_Exit();
  cpu += cpu_now() - start;
  const double figures[2] = {cpu, static_cast<double>(bench_pktload::Io_Calls(getpid()) - io_start)};
  MB_FreeBBSList();
  if (fd >= 0 && write(fd, figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) return 8;
  return 0;
}

// The purge scan the import runs (every message of the BBS visited, old
// ones deleted, every member conference recounted), alone on a copy of the
// base in home; its CPU seconds go to fd.
int scan_alone(const std::string& home, int fd) {
  if (chdir(home.c_str()) != 0) return 2;
  setenv("SKIMBT", (home + "/").c_str(), 1);
  Var = Reader_Vars{};
  if (Read_ReaderConfig(Var, true) != 0) return 3;
  Var.set_StatusLine(false);
  LogFile = Var.LogFile();
  if (SK2_Init() != 0 || SK2_OpenMailbase() != 0) return 4;
  BBS_Config cfg{};
  if (SK2_OpenBBS(&cfg, kBBS) != 0) return 5;
  const double start = cpu_now();
  if (SK2_ScanMessageBase(&cfg, 1, 1) != 0) return 6;
  const double figures[2] = {cpu_now() - start, 0};
  // Closed as the import closes it, so its scan summary is kept.
  SK2_CloseBBS(&cfg);
  SK2_Exit();
  MB_FreeBBSList();
  return write(fd, figures, sizeof figures) == static_cast<ssize_t>(sizeof figures) ? 0 : 7;
}

std::string pktload_path(const char* argv0) {
  return (fs::path(fs::absolute(argv0)).parent_path() / "PKTLOAD").string();
}

// A zipped packet of messages first .. first + count - 1 at path.
void make_packet(long first, long count, const std::string& path) {
  if (fs::exists(path)) return;
  const std::string src = path + ".src";
  fs::remove_all(src);
  fs::create_directories(src);
  if (!bench_packet::make_packet(first, count, src, path + ".tmp")) die("cannot make the packet " + path);
  fs::rename(path + ".tmp", path);
  fs::remove_all(src);
}

struct Base {
  std::string home;
  std::string depths;  // of the four MAIL indexes, "2/2/2/2"
  unsigned maxDepth = 0;
};

// Builds the base of n messages in dir (unless it is there from an earlier
// run of today: the purge keeps messages received within max_days).
Base build_base(const std::string& pktload, const std::string& dir, long n) {
  Base b;
  b.home = dir + "/h";
  const std::string ready = dir + "/ready";
  const int today = SK2_GetDate();
  {
    std::ifstream in(ready);
    int day = -1;
    if (in >> day >> b.maxDepth >> b.depths && day == today) return b;
  }
  fs::remove_all(dir);
  fs::create_directories(b.home);
  const auto start = Clock::now();
  const std::string seed = dir + "/seed.qwk";
  make_packet(0, 1, seed);
  fs::copy_file(seed, b.home + "/BENCH.QWK");
  const Pktload_Run first = bench_pktload::run_pktload(pktload, b.home, b.home + "/BENCH.QWK");
  if (first.status != 0) die("the first PKTLOAD run failed:\n" + first.last);

  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) _exit(file_messages(b.home, 1, n - 1));
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("filing the base failed, status " + std::to_string(status));
  const double built = std::chrono::duration<double>(Clock::now() - start).count();

  // The check runs in a child of its own: its memory would otherwise stay in
  // this process and count as the peak of every PKTLOAD forked from it.
  const auto check_start = Clock::now();
  const std::string depth_file = dir + "/depths";
  std::fflush(stdout);
  const pid_t checker = fork();
  if (checker == 0) {
    const kb::CheckReport r = kb::check_files(b.home + "/MAIL", kb::known_definition("MAIL"));
    if (!r.ok()) die("the built base is damaged: " + r.problems.front());
    if (r.records != static_cast<uint64_t>(n)) die("the built base holds " + std::to_string(r.records) + " messages");
    std::string depths;
    unsigned deepest = 0;
    for (const kb::TreeStats& t : r.indexes) {
      if (!depths.empty()) depths += '/';
      depths += std::to_string(t.depth);
      deepest = std::max(deepest, t.depth);
    }
    std::ofstream(depth_file) << deepest << ' ' << depths << '\n';
    _exit(0);
  }
  waitpid(checker, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the check of the built base failed");
  if (!(std::ifstream(depth_file) >> b.maxDepth >> b.depths)) die("no depths from the check");
  std::printf("base of %ld messages built in %.1f s wall (filing %.1f s CPU); MAIL.dat %.0f MB, MAIL.idx %.0f MB; "
              "checked in %.1f s\n",
              n, built, cpu_of(u), static_cast<double>(fs::file_size(b.home + "/MAIL.dat")) / 1e6,
              static_cast<double>(fs::file_size(b.home + "/MAIL.idx")) / 1e6,
              std::chrono::duration<double>(Clock::now() - check_start).count());
  std::ofstream(ready) << today << ' ' << b.maxDepth << ' ' << b.depths << '\n';
  return b;
}

struct Figures {
  double cpuUs = 0, wallUs = 0, rw = 0;
  long peakKb = 0;
};

Figures import_into(const std::string& pktload, const std::string& run_dir, const std::string& packet, long count,
                    double unzip_cpu);

// One import of the packet into a fresh copy of the base.
Figures import_once(const std::string& pktload, const Base& base, const std::string& run_dir,
                    const std::string& packet, long count, double unzip_cpu, bool stamped) {
  fs::remove_all(run_dir);
  fs::copy(base.home, run_dir, fs::copy_options::recursive);
  for (const char* pair : {"MAIL", "AREAS"}) {
    if (stamped) {
      if (MB_WriteCloseStamp(run_dir + "/" + pair) != 0) die("cannot stamp the copy");
    } else {
      MB_RemoveCloseStamp(run_dir + "/" + pair);
    }
  }
  return import_into(pktload, run_dir, packet, count, unzip_cpu);
}

// PKTLOAD importing the packet into the base in run_dir as it is.
Figures import_into(const std::string& pktload, const std::string& run_dir, const std::string& packet, long count,
                    double unzip_cpu) {
  fs::copy_file(packet, run_dir + "/BENCH.QWK", fs::copy_options::overwrite_existing);
  const Pktload_Run r = bench_pktload::run_pktload(pktload, run_dir, run_dir + "/BENCH.QWK");
  if (r.status != 0 || r.unpacking_at < 0 || r.unpacked_at < 0) {
    die("PKTLOAD failed (exit " + std::to_string(r.status) + "):\n" + r.last);
  }
  if (r.totals.find(std::to_string(count)) == std::string::npos) die("PKTLOAD did not import the packet: " + r.totals);
  Figures f;
  const double n = static_cast<double>(count);
  f.cpuUs = (r.cpu - unzip_cpu) / n * 1e6;
  f.wallUs = (r.wall - (r.unpacked_at - r.unpacking_at)) / n * 1e6;
  f.rw = r.io_calls < 0 ? -1 : static_cast<double>(r.io_calls) / n;
  f.peakKb = r.peak_kb;
  return f;
}

// CPU seconds a child spends in work and its read/write system calls
// meanwhile (which it writes to its fd).
template <typename Work>
std::pair<double, double> child_figures(const char* what, Work work) {
  int p[2];
  if (pipe(p) != 0) die("pipe");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    _exit(work(p[1]));
  }
  close(p[1]);
  double figures[2] = {-1, -1};
  if (read(p[0], figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures[0] = -1;
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(std::string(what) + " failed, status " + std::to_string(status));
  return {figures[0], figures[1]};
}

// On a stamped copy of the base, each in a process of its own: the CPU
// seconds of the purge scan alone, and of filing the packet's messages
// through the library (the add path alone, without the rest of PKTLOAD)
// with the read/write system calls of that.
struct Library_Figures {
  double scanCpu, rescanCpu, addCpu, addIo;
};
Library_Figures library_figures(const Base& base, const std::string& run_dir, long first, long count) {
  fs::remove_all(run_dir);
  fs::copy(base.home, run_dir, fs::copy_options::recursive);
  for (const char* pair : {"MAIL", "AREAS"}) MB_WriteCloseStamp(run_dir + "/" + pair);
  const auto scan = child_figures("the scan alone", [&](int fd) { return scan_alone(run_dir, fd); });
  const auto rescan = child_figures("the scan again", [&](int fd) { return scan_alone(run_dir, fd); });
  const auto add = child_figures("filing the packet", [&](int fd) { return file_messages(run_dir, first, count, fd); });
  return {scan.first, rescan.first, add.first, add.second};
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double load_average() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (fs::temp_directory_path() / "scale_bench").string();
  long packet_size = 1000;
  int runs = 3;
  bool checked = false;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--packet" && i + 1 < argc) packet_size = std::max(1L, std::atol(argv[++i]));
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--checked") checked = true;
    else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos && std::atol(a.c_str()) > 0)
      sizes.push_back(std::atol(a.c_str()));
    else {
      std::fprintf(stderr, "usage: %s [--dir D] [--packet P] [--runs R] [--checked] [sizes ...]\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  dir = fs::absolute(dir).string();
  fs::create_directories(dir);
  const std::string pktload = pktload_path(argv[0]);

  std::printf("scale_bench: packets of %ld new messages imported by PKTLOAD into bases of growing size, median of %d "
              "runs; load average %.2f at the start\n",
              packet_size, runs, load_average());
  struct Row {
    long n;
    std::string depths;
    unsigned depth;
    Figures f;
    double checkedCpuUs = -1;
    double scanCpuUs = 0;  // the purge scan alone, per imported message
    double rescanCpuUs = 0;  // the same scan again after a clean close
    double nextCpuUs = 0;    // PKTLOAD's CPU for the next packet into the same copy
    double addCpuUs = 0;   // filing the packet through the library alone
    double addRw = 0;      // its read/write system calls per message
  };
  std::vector<Row> rows;
  for (long n : sizes) {
    const Base base = build_base(pktload, dir + "/base-" + std::to_string(n), n);
    const std::string packet = dir + "/packet-" + std::to_string(n) + "-" + std::to_string(packet_size) + ".qwk";
    make_packet(n, packet_size, packet);
    const double unzip_cpu = bench_pktload::unpacker_cpu(packet, dir + "/unzipped");
    const std::string next_packet =
        dir + "/packet-" + std::to_string(n + packet_size) + "-" + std::to_string(packet_size) + ".qwk";
    make_packet(n + packet_size, packet_size, next_packet);
    const double next_unzip_cpu = bench_pktload::unpacker_cpu(next_packet, dir + "/unzipped");
    std::vector<Figures> all;
    std::vector<double> nexts;
    for (int r = 0; r < runs; ++r) {
      all.push_back(import_once(pktload, base, dir + "/run", packet, packet_size, unzip_cpu, true));
      nexts.push_back(import_into(pktload, dir + "/run", next_packet, packet_size, next_unzip_cpu).cpuUs);
    }
    Row row{n, base.depths, base.maxDepth, {}};
    row.nextCpuUs = median(nexts);
    std::vector<double> scans, rescans, adds, addIo;
    for (int r = 0; r < runs; ++r) {
      const Library_Figures lib = library_figures(base, dir + "/run", n, packet_size);
      scans.push_back(lib.scanCpu);
      rescans.push_back(lib.rescanCpu);
      adds.push_back(lib.addCpu);
      addIo.push_back(lib.addIo);
    }
    row.scanCpuUs = median(scans) / static_cast<double>(packet_size) * 1e6;
    row.rescanCpuUs = median(rescans) / static_cast<double>(packet_size) * 1e6;
    row.addCpuUs = median(adds) / static_cast<double>(packet_size) * 1e6;
    row.addRw = median(addIo) / static_cast<double>(packet_size);
    auto pick = [&](auto field) {
      std::vector<double> v;
      for (const Figures& f : all) v.push_back(static_cast<double>(f.*field));
      return median(v);
    };
    row.f.cpuUs = pick(&Figures::cpuUs);
    row.f.wallUs = pick(&Figures::wallUs);
    row.f.rw = pick(&Figures::rw);
    row.f.peakKb = static_cast<long>(pick(&Figures::peakKb));
    if (checked) {
      row.checkedCpuUs = import_once(pktload, base, dir + "/run", packet, packet_size, unzip_cpu, false).cpuUs;
    }
    fs::remove_all(dir + "/run");
    rows.push_back(row);
    std::printf("  %ld: CPU %.1f us/msg (scan alone %.1f, again %.1f, adds alone %.1f), next import CPU %.1f us/msg, "
                "wall %.1f us/msg, rw %.1f/msg, peak %.1f MB (load %.2f)\n",
                n, row.f.cpuUs, row.scanCpuUs, row.rescanCpuUs, row.addCpuUs, row.nextCpuUs, row.f.wallUs, row.f.rw,
                static_cast<double>(row.f.peakKb) / 1024, load_average());
    std::fflush(stdout);
  }

  std::printf("\n%9s | %-9s | %8s %8s %8s %8s | %8s %8s | %8s | %6s %7s | %7s | %6s %6s %6s %7s%s\n", "base", "depths",
              "CPU us", "scan us", "rest us", "adds us", "rescan", "next CPU", "wall us", "rw", "adds rw", "peak MB", "CPU x", "rest x", "adds x",
              "depth x", checked ? " | checked-open CPU us" : "");
  for (const Row& r : rows) {
    const Row& first = rows.front();
    const double rest = r.f.cpuUs - r.scanCpuUs, firstRest = first.f.cpuUs - first.scanCpuUs;
    std::printf("%9ld | %-9s | %8.1f %8.1f %8.1f %8.1f | %8.1f %8.1f | %8.1f | %6.1f %7.1f | %7.1f | %6.2f %6.2f %6.2f %7.2f",
                r.n, r.depths.c_str(), r.f.cpuUs, r.scanCpuUs, rest, r.addCpuUs, r.rescanCpuUs, r.nextCpuUs, r.f.wallUs, r.f.rw, r.addRw,
                static_cast<double>(r.f.peakKb) / 1024, r.f.cpuUs / first.f.cpuUs, rest / firstRest,
                r.addCpuUs / first.addCpuUs, static_cast<double>(r.depth) / first.depth);
    if (checked) std::printf(" | %8.1f", r.checkedCpuUs);
    std::printf("\n");
  }
  std::printf("per imported message: CPU = PKTLOAD's CPU time (unpacker left out), scan = the purge scan run alone "
              "(CPU), rest = CPU less scan, adds = the packet filed through the library alone (CPU), rescan = the scan again after a clean close (CPU), next CPU = PKTLOAD's CPU for the next packet into the same base, wall = PKTLOAD's wall time (unpacker left out); rw = PKTLOAD's read/write system calls per message, adds rw = those of the library adds; x = relative to the first row; "
              "load average %.2f at the end\n",
              load_average());
  return 0;
}
