// Reply export speed: REPMAKE (the built program, run as a child) exports
// 10,000 replies of one BBS from a mail base written through the library,
// with a packer that only creates the packet file ("touch"), so the figure
// is the export without the packer.  For comparison the same work on SQLite
// in the same run: select the unsent replies of the BBS in conference order,
// convert each with the same conversion, append it to a reply file and mark
// it exported, in one transaction.
//
//   export_bench [replies] [REPMAKE path]
//
// Prints replies per second (wall clock; the child's CPU seconds beside),
// the ratio against SQLite, and the child's peak resident memory.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_exec.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "export/convert.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "ui/console.h"

namespace {

constexpr char kId[] = "BENCH";
constexpr int kConferences = 20;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Reply {
  uint16_t conference;
  int32_t number;
  std::string to, subject, text;
};

std::vector<Reply> workload(size_t n) {
  static const char* kNames[] = {"Alice Archer", "Bob Baker", "Carol Cutter", "Dave Draper", "All",
                                 "A name well over twenty-five characters"};
  std::mt19937 rng(7);
  std::vector<Reply> out;
  for (size_t i = 0; i < n; ++i) {
    Reply r;
    r.conference = static_cast<uint16_t>(1 + rng() % kConferences);
    r.number = static_cast<int32_t>(i + 1);
    r.to = kNames[rng() % 6];
    r.subject = "Re: subject number " + std::to_string(rng() % 100000);
    size_t len = 200 + rng() % 2800;
    for (size_t k = 0; k < len; ++k) r.text.push_back(k % 70 == 69 ? '\n' : static_cast<char>('a' + rng() % 26));
    out.push_back(std::move(r));
  }
  return out;
}

void fill(const Reply& r, t_SK2_Msg* m) {
  std::memset(m, 0, sizeof *m);
  SK2_SetBBS(m, kId);
  SK2_SKMsgConference(m, kRepliesConf);
  SK2_MsgConference(m, r.conference);
  SK2_MsgNumber(m, r.number);
  SK2_MsgTo(m, r.to.c_str(), 45);
  SK2_MsgFrom(m, "JOHN DOE", 45);
  SK2_MsgSubject(m, r.subject.c_str(), 50);
  SK2_MsgDate(m, 2026, 12, 16);
  SK2_MsgTime(m, 12, 0, 0);
  std::memcpy(m->text, r.text.data(), r.text.size());
  m->text[r.text.size()] = '\0';
}

// The mail base in home (the current directory) with the BBS and the replies.
void build_mailbase(const std::vector<Reply>& replies) {
  Var = Reader_Vars{};
  if (!Cheat_Config(Var)) {
    std::fprintf(stderr, "home directory too long\n");
    std::exit(1);
  }
  std::strcpy(Var.Zip, "touch");  // the packet file appears, nothing is packed
  if (SK2_Init() != 0 || SK2_OpenMailbase() != 0) std::exit(1);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, kId);
  std::strcpy(cfg.BBS_Name, "Bench BBS");
  std::strcpy(cfg.UserName, "JOHN DOE");
  cfg.Packet = 2;
  cfg.Compression_Pgm = 4;
  cfg.Name_Length = 25;
  cfg.Subj_Length = 25;
  if (SK2_MakeBBS(&cfg) != 0) std::exit(1);
  for (int c = 1; c <= kConferences; ++c) {
    char name[21];
    std::snprintf(name, sizeof name, "Conference %d", c);
    SK2_AddConference(&cfg, 1, name, c, 0);
  }
  auto m = std::make_unique<t_SK2_Msg>();
  static t_Conf replies_conf{};
  SK2_OpenConference(kId, &replies_conf, kRepliesConfNumber);
  for (const Reply& r : replies) {
    fill(r, m.get());
    if (SK2_AddMessageToConference(&replies_conf, m.get()) != 0) {
      std::fprintf(stderr, "add failed: %d\n", SK2_errno);
      std::exit(1);
    }
  }
  SK2_CloseConference(&replies_conf);
  SK2_CloseBBS(&cfg);
  SK2_Exit();
  MB_FreeBBSList();
}

struct Child_Run {
  double wall = 0, cpu = 0;
  long peak_kb = 0;
  int code = -1;
};

Child_Run run_repmake(const std::string& program, const std::string& home) {
  Child_Run r;
  std::fflush(nullptr);
  double t0 = now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen((home + "repmake.err").c_str(), "w", stderr) ||
        !std::freopen("/dev/null", "w", stdout))
      _exit(127);
    setenv("SKIMBT", home.c_str(), 1);
    execl(program.c_str(), program.c_str(), kId, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  r.wall = now() - t0;
  r.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  r.peak_kb = u.ru_maxrss;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The same export on SQLite; returns the seconds of the export alone.
double run_sqlite(const std::vector<Reply>& replies, const std::string& dir, size_t* exported) {
  const std::string file = dir + "replies.sqlite";
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(1);
  sql(db, "CREATE TABLE msg(bbs TEXT, skconf INT, conf INT, num INT, flags INT, date INT, time INT, "
          "rec BLOB, PRIMARY KEY(bbs, skconf, conf, num))");
  sql(db, "BEGIN");
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(db, "INSERT INTO msg VALUES(?,?,?,?,0,0,0,?)", -1, &ins, nullptr);
  auto m = std::make_unique<t_SK2_Msg>();
  for (const Reply& r : replies) {
    fill(r, m.get());
    sqlite3_bind_text(ins, 1, kId, -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 2, kRepliesConf);
    sqlite3_bind_int(ins, 3, r.conference);
    sqlite3_bind_int(ins, 4, r.number);
    sqlite3_bind_blob(ins, 5, m.get(), static_cast<int>(kMsgHeaderSize + r.text.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sql(db, "COMMIT");

  double t0 = now();
  platform::File out;
  out.open(dir + "sqlite.msg", platform::OpenMode::CreateTruncate);
  std::vector<char> blocks(repmake::kMaxBlockBytes);
  qwk::PCB12_Header h;
  sql(db, "BEGIN");
  sqlite3_stmt* sel;
  sqlite3_stmt* upd;
  sqlite3_prepare_v2(db, "SELECT rec, conf, num FROM msg WHERE bbs=? AND skconf=? AND (flags & 3072)=0 "
                         "ORDER BY conf, num", -1, &sel, nullptr);
  sqlite3_prepare_v2(db, "UPDATE msg SET flags=flags|2048, date=?, time=? WHERE bbs=? AND skconf=? AND conf=? AND num=?",
                     -1, &upd, nullptr);
  sqlite3_bind_text(sel, 1, kId, -1, SQLITE_STATIC);
  sqlite3_bind_int(sel, 2, kRepliesConf);
  *exported = 0;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    int len = sqlite3_column_bytes(sel, 0);
    std::memcpy(m.get(), sqlite3_column_blob(sel, 0), static_cast<size_t>(len));
    m->text[len - kMsgHeaderSize] = '\0';
    repmake::SK2_to_PCB12(m.get(), 25, 25, 0, &h, blocks.data());
    repmake::WritePCB12Message(out, h, blocks.data());
    sqlite3_bind_int(upd, 1, 1);
    sqlite3_bind_int(upd, 2, 1);
    sqlite3_bind_text(upd, 3, kId, -1, SQLITE_STATIC);
    sqlite3_bind_int(upd, 4, kRepliesConf);
    sqlite3_bind_int(upd, 5, sqlite3_column_int(sel, 1));
    sqlite3_bind_int(upd, 6, sqlite3_column_int(sel, 2));
    sqlite3_step(upd);
    sqlite3_reset(upd);
    ++*exported;
  }
  sqlite3_finalize(sel);
  sqlite3_finalize(upd);
  sql(db, "COMMIT");
  out.close();
  double secs = now() - t0;
  sqlite3_close(db);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  std::string program = argc > 2 ? argv[2] : std::string();
  if (program.empty()) {
    std::error_code ec;
    program = std::filesystem::canonical("/proc/self/exe", ec).parent_path().string() + "/REPMAKE";
  }
  char tmpl[] = "/tmp/expb_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string home = std::string(tmpl) + "/";
  std::string cwd;
  platform::current_directory(&cwd);
  platform::change_directory(home);
  Console_Force_Headless(true);
  LogFile = false;

  // The mail base is built by a child of its own, so that this process
  // stays small: REPMAKE, forked from it, would otherwise count its pages in
  // its peak memory.
  double t0 = now();
  std::fflush(nullptr);
  pid_t builder = fork();
  if (builder == 0) {
    // The library's status lines (one per reply added) are not wanted here.
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    build_mailbase(workload(n));
    _exit(0);
  }
  int status = 0;
  waitpid(builder, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%zu replies in %d conferences, texts of 200..3,000 bytes; mail base built in %.2f s\n", n,
              kConferences, now() - t0);

  Child_Run r = run_repmake(program, home);
  if (r.code != 0 || !std::filesystem::exists(home + "BENCH.REP")) {
    std::fprintf(stderr, "REPMAKE failed with exit code %d (see %srepmake.err)\n", r.code, home.c_str());
    return 1;
  }
  size_t sql_exported = 0;
  double sql_secs = run_sqlite(workload(n), home, &sql_exported);
  std::printf("REPMAKE: %zu replies in %.2f s wall (%.2f s CPU): %.0f replies/s, packer excluded\n", n, r.wall,
              r.cpu, static_cast<double>(n) / r.wall);
  std::printf("SQLite : %zu replies in %.2f s: %.0f replies/s\n", sql_exported, sql_secs,
              static_cast<double>(sql_exported) / sql_secs);
  std::printf("ratio REPMAKE/SQLite: %.2f (above 1: REPMAKE is faster; REPMAKE's time includes its start-up)\n",
              sql_secs / r.wall);
  std::printf("REPMAKE peak RSS: %ld KB\n", r.peak_kb);
  platform::change_directory(cwd);
  if (argc <= 3) std::filesystem::remove_all(home);
  return sql_exported == n ? 0 : 1;
}
