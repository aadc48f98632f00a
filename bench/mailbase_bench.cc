// Mail base against SQLite on the import workload, with the configuration a
// new CONFIG.SK2 holds (12 node buffers, the log on): messages of 200..3,000
// bytes of text with names and subjects, 20 conferences of one BBS, arriving
// in packets of 2,000 and filed conference by conference through
// SK2_AddMessageToConference, as the import files them.  SQLite stores the
// same records with the same four unique keys (default rollback journal, one
// transaction).
//
// Each engine runs in a process of its own, so peak memory (ru_maxrss of the
// child) and the I/O counters belong to that engine alone.  CPU time covers
// filling each record and adding it, and the final close or commit; not the
// making of the packets.
// The workload is seeded: the mail base files of a size are the same on
// every run (only the log's date and time line differs).
//
//   mailbase_bench [options] [messages ...]      (default 10000 100000 1000000)
//     --dir D       working directory (default $TMPDIR/mailbase_bench)
//     --keep        keep MAIL.dat, MAIL.idx and SKIMBT.LOG of each size in D/mail-N
//     --syscalls    also count every system call with strace -c (a separate,
//                   untimed run of each engine; slow for large sizes)
//     --runs R      repeat each size R times and print every run and the median
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sqlite_exec.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "util/bytes.h"

namespace {

constexpr int kConferences = 20;
constexpr size_t kPacket = 2000;
constexpr const char* kBBS = "BENCHBBS";

// --- workload ---------------------------------------------------------------

const char* kFirst[] = {"John", "Mary", "Robert", "Linda", "Michael", "Susan", "David", "Karen", "James",
                        "Patricia", "William", "Barbara", "Richard", "Nancy", "Thomas", "Lisa", "Charles",
                        "Sandra", "Gary", "Donna", "Steve", "Carol", "Kevin", "Sharon", "Brian", "Diane"};
const char* kLast[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson",
                       "Anderson", "Taylor", "Thomas", "Moore", "Martin", "Jackson", "Thompson", "White",
                       "Harris", "Clark", "Lewis", "Robinson", "Walker", "Young", "Allen", "King",
                       "Wright", "Scott", "Hill", "Green", "Adams", "Baker", "Nelson", "Carter"};
const char* kWords[] = {"the", "modem", "board", "sysop", "file", "door", "packet", "reader", "mail", "upload",
                        "download", "baud", "config", "node", "echo", "net", "message", "reply", "archive",
                        "zip", "error", "version", "new", "old", "help", "question", "problem", "fixed", "with",
                        "from", "about", "anyone", "know", "how", "to", "get", "this", "working", "again", "after",
                        "update", "and", "but", "if", "when", "thanks", "for", "your", "answer", "is", "a", "it",
                        "in", "of", "my", "we", "you", "on", "that", "have", "not", "be", "are", "or", "BBS", "QWK"};
constexpr size_t kNFirst = sizeof kFirst / sizeof kFirst[0];
constexpr size_t kNLast = sizeof kLast / sizeof kLast[0];
constexpr size_t kNWords = sizeof kWords / sizeof kWords[0];

struct Msg {
  uint16_t conf;
  int32_t number;
  int32_t refer;
  uint16_t date, time;
  uint16_t textLength;
  uint32_t textSeed;  // picks the lines of the text (see Workload::text)
  std::string to, from, subj;
};

// Makes the packets one after another; the same seed gives the same messages.
class Workload {
 public:
  explicit Workload(size_t total) : left_(total), rng_(19960817u), next_(kConferences, 1) {
    // A few persons write most of the mail.
    for (int i = 0; i < 400; ++i) people_.push_back(std::string(kFirst[rng_() % kNFirst]) + " " + kLast[rng_() % kNLast]);
    for (int i = 0; i < 600; ++i) topics_.push_back(sentence(2 + rng_() % 5, 40));
    for (int i = 0; i < 1024; ++i) lines_.push_back(sentence(4 + rng_() % 10, 72) + "\n");
  }

  // The text of m, made when it is filed: lines picked by its seed, so that
  // a packet in memory holds only the headers (an import reads its texts
  // from the packet file one by one).
  size_t text(const Msg& m, char* out) const {
    uint32_t x = m.textSeed;
    size_t at = 0;
    while (at < m.textLength) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const std::string& line = lines_[x % lines_.size()];
      size_t n = std::min(line.size(), m.textLength - at);
      std::memcpy(out + at, line.data(), n);
      at += n;
    }
    return at;
  }

  // The next packet, conference by conference (stable within a conference);
  // empty when the workload is done.
  bool packet(std::vector<Msg>* out) {
    out->clear();
    size_t n = std::min(left_, kPacket);
    left_ -= n;
    for (size_t i = 0; i < n; ++i) {
      Msg m;
      // Busy and quiet conferences: conference c gets weight 20 - c.
      unsigned pick = static_cast<unsigned>(rng_() % 210), c = 0;
      while (pick >= static_cast<unsigned>(kConferences - c)) pick -= kConferences - c++;
      m.conf = static_cast<uint16_t>(c + 1);
      m.number = static_cast<int32_t>(next_[c]++);
      bool reply = rng_() % 3 != 0;
      m.refer = reply && m.number > 1 ? static_cast<int32_t>(m.number - 1 - rng_() % std::min<uint32_t>(m.number - 1, 50)) : 0;
      m.to = rng_() % 5 == 0 ? "ALL" : person();
      m.from = person();
      const std::string& topic = topics_[rng_() % topics_.size()];
      m.subj = reply ? "Re: " + topic : topic;
      m.date = static_cast<uint16_t>(((96 + rng_() % 4) << 9) | ((1 + rng_() % 12) << 5) | (1 + rng_() % 28));
      m.time = static_cast<uint16_t>(((rng_() % 24) << 11) | ((rng_() % 60) << 5) | (rng_() % 30));
      m.textLength = static_cast<uint16_t>(200 + rng_() % 2801);
      m.textSeed = static_cast<uint32_t>(rng_()) | 1u;
      out->push_back(std::move(m));
    }
    std::stable_sort(out->begin(), out->end(), [](const Msg& a, const Msg& b) { return a.conf < b.conf; });
    return n > 0;
  }

 private:
  const std::string& person() { return people_[rng_() % people_.size()]; }
  std::string sentence(size_t words, size_t limit) {
    std::string s;
    for (size_t i = 0; i < words; ++i) {
      const char* w = kWords[rng_() % kNWords];
      if (s.size() + std::strlen(w) + 1 > limit) break;
      if (!s.empty()) s += ' ';
      s += w;
    }
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
  }

  size_t left_;
  std::mt19937 rng_;
  std::vector<uint32_t> next_;
  std::vector<std::string> people_, topics_, lines_;
};

std::string conf_name(int c) { return "Conference " + std::to_string(c); }

// Fills the message record as the import does.
void fill(t_SK2_Msg* r, const Msg& m, const Workload& work) {
  SK2_NewMsg(r);
  SK2_SetBBS(r, kBBS);
  SK2_MsgConference(r, m.conf);
  SK2_SKMsgConference(r, m.conf);
  SK2_MsgNumber(r, m.number);
  SK2_MsgReferNumber(r, m.refer);
  SK2_MsgTo(r, m.to.c_str(), 45);
  SK2_MsgFrom(r, m.from.c_str(), 45);
  SK2_MsgSubject(r, m.subj.c_str(), 50);
  r->date = m.date;
  r->time = m.time;
  SK2_MsgEcho(r, 1);
  size_t len = work.text(m, r->text);
  r->text[len] = '\0';
  SK2_MsgSize(r, static_cast<uint16_t>(len));
  r->Text_size = static_cast<uint16_t>(len);
  SK2_NumLines(r, static_cast<uint16_t>(std::count(r->text, r->text + len, '\n')));
  // The text's CRC belongs to the conversion of a packet message, not to
  // filing it: a value from the seed stands in for it.
  r->Hdr_CRC = static_cast<uint16_t>(m.textSeed);
}

// --- measuring ---------------------------------------------------------------

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Read- and write-type system calls of this process so far (/proc/self/io).
uint64_t io_calls() {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0, sum = 0;
  while (in >> key >> value) {
    if (key == "syscr:" || key == "syscw:") sum += value;
  }
  return sum;
}

struct Timer {
  double cpu = 0, started = 0;
  uint64_t io = 0, ioStarted = 0;
  void start() {
    ioStarted = io_calls();
    started = cpu_now();
  }
  void stop() {
    cpu += cpu_now() - started;
    io += io_calls() - ioStarted;
  }
};

[[noreturn]] void die(const char* what, long code) {
  std::fprintf(stderr, "%s failed (%ld)\n", what, code);
  std::exit(1);
}

// --- the two engines (each runs in a child process) ---------------------------

Timer run_mailbase(size_t n, const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (chdir(dir.c_str()) != 0) die("chdir", errno);
  Var = Reader_Vars{};
  Cheat_Config(Var);  // what a new CONFIG.SK2 holds: 12 node buffers, the log on
  Var.set_StatusLine(false);  // no console here: the status line is not measured
  LogFile = Var.LogFile();
  if (SK2_Init() != 0) die("SK2_Init", SK2_errno);
  if (SK2_OpenMailbase() != 0) die("SK2_OpenMailbase", SK2_errno);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, kBBS);
  std::strcpy(cfg.BBS_Name, "Benchmark BBS");
  cfg.Packet = 2;
  if (SK2_MakeBBS(&cfg) != 0) die("SK2_MakeBBS", SK2_errno);
  for (int c = 1; c <= kConferences; ++c) {
    char name[21];
    std::snprintf(name, sizeof name, "%s", conf_name(c).c_str());
    if (SK2_AddConference(&cfg, 1, name, c, 0) != 0) die("SK2_AddConference", SK2_errno);
  }
  Workload work(n);
  std::vector<Msg> packet;
  auto record = std::make_unique<t_SK2_Msg>();
  t_Conf conf{};
  Timer t;
  while (work.packet(&packet)) {
    t.start();
    int open = 0;
    for (const Msg& m : packet) {
      if (m.conf != open) {
        if (open) SK2_CloseConference(&conf);
        if (SK2_OpenConference(kBBS, &conf, m.conf) != 0) die("SK2_OpenConference", SK2_errno);
        open = m.conf;
      }
      fill(record.get(), m, work);
      if (SK2_AddMessageToConference(&conf, record.get()) != 0) die("SK2_AddMessageToConference", SK2_errno);
    }
    if (open) SK2_CloseConference(&conf);
    t.stop();
  }
  t.start();
  SK2_CloseBBS(&cfg);
  SK2_Exit();
  t.stop();
  MB_FreeBBSList();
  return t;
}

Timer run_sqlite(size_t n, const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string file = dir + "/mail.sqlite";
  sqlite3* db;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("sqlite3_open", 0);
  sqlite3_stmt* ins = sql_message_table(db);
  Workload work(n);
  std::vector<Msg> packet;
  auto record = std::make_unique<t_SK2_Msg>();
  Timer t;
  t.start();
  sql(db, "BEGIN");
  t.stop();
  while (work.packet(&packet)) {
    t.start();
    for (const Msg& m : packet) {
      fill(record.get(), m, work);  // the same record image, stored as the body
      // Key fields as the mail base's keys take them: 25 characters, upper case.
      std::string to(m.to), from(m.from), subj(m.subj);
      for (std::string* f : {&to, &from, &subj}) {
        f->resize(25, ' ');
        for (char& ch : *f) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      sqlite3_bind_text(ins, 1, kBBS, -1, SQLITE_STATIC);
      sqlite3_bind_int(ins, 2, m.conf);
      sqlite3_bind_int(ins, 3, m.conf);
      sqlite3_bind_int64(ins, 4, m.number);
      sqlite3_bind_int(ins, 5, 0);
      sqlite3_bind_text(ins, 6, to.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 7, from.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 8, subj.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 9, record.get(), static_cast<int>(kMsgHeaderSize + record->Text_size), SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert", sqlite3_errcode(db));
      sqlite3_reset(ins);
    }
    t.stop();
  }
  t.start();
  sql(db, "COMMIT");
  sqlite3_finalize(ins);
  sqlite3_close(db);
  t.stop();
  return t;
}

// --- the parent ----------------------------------------------------------------

struct Figures {
  double cpu = 0;        // seconds
  uint64_t io = 0;       // read/write system calls while timed
  long maxrssKb = 0;     // of the child
  double syscalls = -1;  // every system call of the child's whole run (strace), -1 not counted
};

struct ChildReport {
  double cpu;
  uint64_t io;
};

int child_main(const std::string& engine, size_t n, const std::string& dir, int fd) {
  Timer t = engine == "mail" ? run_mailbase(n, dir) : run_sqlite(n, dir);
  ChildReport r{t.cpu, t.io};
  if (fd >= 0 && write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) return 1;
  return 0;
}

Figures run_child(const std::string& engine, size_t n, const std::string& dir) {
  int p[2];
  if (pipe(p) != 0) die("pipe", errno);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) die("fork", errno);
  if (pid == 0) {
    close(p[0]);
    _exit(child_main(engine, n, dir, p[1]));
  }
  close(p[1]);
  ChildReport r{};
  ssize_t got = read(p[0], &r, sizeof r);
  close(p[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die(engine.c_str(), status);
  }
  Figures f;
  f.cpu = r.cpu;
  f.io = r.io;
  f.maxrssKb = u.ru_maxrss;
  return f;
}

// Every system call of a whole child run, counted by strace -c.
double count_syscalls(const std::string& engine, size_t n, const std::string& dir) {
  std::string out = dir + ".strace";
  std::filesystem::create_directories(std::filesystem::path(dir).parent_path());
  std::string cmd = "strace -f -c -o '" + out + "' /proc/" + std::to_string(getpid()) + "/exe --child " + engine +
                    " " + std::to_string(n) + " '" + dir + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in(out);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find("total") != std::string::npos) last = line;
  }
  std::filesystem::remove(out);
  std::istringstream ls(last);
  std::vector<std::string> cols;
  for (std::string c; ls >> c;) cols.push_back(c);
  // % time, seconds, usecs/call, calls, [errors], total
  if (cols.size() < 5) return -1;
  return std::strtod(cols[3].c_str(), nullptr);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
    return child_main(argv[2], std::strtoul(argv[3], nullptr, 10), argv[4], -1);
  }
  std::vector<size_t> sizes;
  std::string dir = std::filesystem::temp_directory_path().string() + "/mailbase_bench";
  bool keep = false, syscalls = false;
  int runs = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--syscalls") syscalls = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else sizes.push_back(std::strtoul(a.c_str(), nullptr, 10));
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  dir = std::filesystem::absolute(dir).string();
  std::filesystem::create_directories(dir);
  {
    Reader_Vars defaults{};
    Cheat_Config(defaults);
    std::printf("mail base: node buffers %u (as a new CONFIG.SK2), log %s; SQLite %s, one transaction\n",
                defaults.KbaseBuffers, defaults.LogFile() ? "on" : "off", sqlite3_libversion());
  }
  std::printf("CPU microseconds per message (adds and final close/commit); ratio = SQLite / mail base "
              "(above 1: the mail base is faster)\n");
  std::printf("%9s %4s | %9s %9s %6s | %8s %8s | %8s %8s | %8s %8s\n", "messages", "run", "mail us", "sqlite us",
              "ratio", "mail MB", "sqlite MB", "mail rw", "sqlt rw", "mail sc", "sqlt sc");
  for (size_t n : sizes) {
    std::vector<double> ratios, mailUs, sqlUs;
    for (int run = 1; run <= runs; ++run) {
      std::string mdir = dir + "/mail-" + std::to_string(n);
      std::string sdir = dir + "/sqlite-" + std::to_string(n);
      Figures m = run_child("mail", n, mdir);
      Figures s = run_child("sqlite", n, sdir);
      if (syscalls && run == 1) {
        m.syscalls = count_syscalls("mail", n, dir + "/strace-mail");
        s.syscalls = count_syscalls("sqlite", n, dir + "/strace-sqlite");
        std::filesystem::remove_all(dir + "/strace-mail");
        std::filesystem::remove_all(dir + "/strace-sqlite");
      }
      double dn = static_cast<double>(n);
      double mu = m.cpu / dn * 1e6, su = s.cpu / dn * 1e6;
      mailUs.push_back(mu);
      sqlUs.push_back(su);
      ratios.push_back(su / mu);
      auto sc = [&](double v) { return v < 0 ? std::string("-") : std::to_string(v / dn).substr(0, 6); };
      std::printf("%9zu %4d | %9.1f %9.1f %6.2f | %8.1f %8.1f | %8.2f %8.2f | %8s %8s\n", n, run, mu, su, su / mu,
                  static_cast<double>(m.maxrssKb) / 1024, static_cast<double>(s.maxrssKb) / 1024,
                  static_cast<double>(m.io) / dn, static_cast<double>(s.io) / dn, sc(m.syscalls).c_str(),
                  sc(s.syscalls).c_str());
      std::fflush(stdout);
      if (!keep) std::filesystem::remove_all(mdir);
      std::filesystem::remove_all(sdir);
    }
    if (runs > 1) {
      std::printf("%9zu  med | %9.1f %9.1f %6.2f |\n", n, median(mailUs), median(sqlUs), median(ratios));
    }
  }
  std::printf("MB = peak resident memory of the engine's process; rw = read/write system calls per message while "
              "timed (/proc/self/io); sc = every system call per message of the whole run (strace -c, --syscalls)\n");
  return 0;
}
