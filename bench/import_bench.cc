// The whole import, measured: a generated QWK packet (100,000 messages of
// 200..3,000 bytes of text in 20 conferences, names and subjects as people
// write them) is imported by the built PKTLOAD, headless, in a fresh home
// directory with the default configuration (12 node buffers, log on).  Its
// standard error is read through a pipe and every line is timed, so the
// message import is measured from the first line after the unpacker (the
// BBS line of CONTROL.DAT) to the totals line, without the unpacker.  Peak
// memory is PKTLOAD's resident size.  In the same run SQLite adds the same
// records (255-byte header and text) with the same four keys in one
// transaction.
//
//   import_bench [messages] [directory]     (PKTLOAD is taken from beside it)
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
#include <random>
#include <string>
#include <vector>

#include "bench/pktload_child.h"
#include "bench/qwk_packet.h"
#include "bench/sqlite_exec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench_packet::kConferences;
using bench_packet::kUser;
using bench_packet::Msg;
using bench_packet::message;
using bench_pktload::Process_Cpu;
using bench_pktload::Pktload_Run;
using bench_pktload::run_pktload;
using bench_pktload::unpacker_cpu;

// The same records into SQLite: one transaction, the four keys of the
// message file (number, addressee, sender, subject within BBS and conference).
struct Sqlite_Run {
  double wall = 0, cpu = 0;
};

Sqlite_Run run_sqlite(long count, const std::string& dir) {
  const std::string file = dir + "/mail.sqlite";
  fs::remove(file);
  sqlite3* db;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(1);
  sqlite3_stmt* ins = sql_message_table(db);
  std::vector<Msg> ms;
  ms.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) ms.push_back(message(i));  // generated before the clock starts
  std::string rec;
  const auto start = Clock::now();
  const double cpu_start = Process_Cpu();
  sql(db, "BEGIN");
  for (const Msg& m : ms) {
    const bool personal = m.to == kUser;
    const std::string subj = m.subject.rfind("RE: ", 0) == 0 ? m.subject.substr(4) : m.subject;
    rec.assign(255, '\0');
    rec += m.text;
    sqlite3_bind_text(ins, 1, "BENCH", -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 2, personal ? 65532 : m.conference);
    sqlite3_bind_int(ins, 3, m.conference);
    sqlite3_bind_int64(ins, 4, m.number);
    sqlite3_bind_int(ins, 5, 0);
    sqlite3_bind_text(ins, 6, m.to.substr(0, 25).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, m.from.substr(0, 25).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 8, subj.substr(0, 25).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 9, rec.data(), static_cast<int>(rec.size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite insert: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(ins);
  }
  sql(db, "COMMIT");
  Sqlite_Run r;
  r.wall = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpu = Process_Cpu() - cpu_start;
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  std::string dir = argc > 2 ? argv[2] : "";
  if (dir.empty()) {
    char tmpl[] = "/tmp/ib.XXXXXX";  // short: the home's directory fields hold 32 characters
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string pktload = (fs::path(fs::absolute(argv[0])).parent_path() / "PKTLOAD").string();
  const std::string home = dir + "/h", src = dir + "/packet", packet = home + "/BENCH.QWK";
  fs::remove_all(home);
  fs::remove_all(src);
  fs::create_directories(home);
  fs::create_directories(src);

  std::printf("import_bench: %ld messages, %d conferences\n", count, kConferences);
  if (!bench_packet::make_packet(0, count, src, packet)) {
    std::fprintf(stderr, "cannot make the packet\n");
    return 1;
  }
  std::printf("packet: %ju bytes zipped, MESSAGES.DAT %ju bytes\n", static_cast<uintmax_t>(fs::file_size(packet)),
              static_cast<uintmax_t>(fs::file_size(src + "/MESSAGES.DAT")));
  fs::remove_all(src);

  const double unzip_cpu = unpacker_cpu(packet, dir + "/unzipped");
  const Pktload_Run r = run_pktload(pktload, home, packet);
  if (r.status != 0 || r.unpacked_at < 0 || r.totals_at < 0) {
    std::fprintf(stderr, "\nPKTLOAD failed (exit %d):\n%s", r.status, r.last.c_str());
    return 1;
  }
  const double import_secs = r.totals_at - r.unpacked_at;
  const double pktload_rate = static_cast<double>(count) / import_secs;
  const double pktload_cpu = r.cpu - unzip_cpu;
  std::printf("PKTLOAD: exit %d, wall %.2f s, unpacker %.2f s, messages %.2f s -> %.0f messages/s, peak memory %ld KB,"
              " %ld lines on standard error\n",
              r.status, r.wall, r.unpacked_at, import_secs, pktload_rate, r.peak_kb, r.lines);
  std::printf("PKTLOAD: CPU %.2f s, of which the unpacker (run alone) %.2f s -> %.2f s, %.0f messages per CPU second\n",
              r.cpu, unzip_cpu, pktload_cpu, static_cast<double>(count) / pktload_cpu);
  std::printf("PKTLOAD:%s", r.totals.c_str());
  std::printf("mail base: MAIL.dat %ju bytes, MAIL.idx %ju bytes\n",
              static_cast<uintmax_t>(fs::file_size(home + "/MAIL.dat")),
              static_cast<uintmax_t>(fs::file_size(home + "/MAIL.idx")));

  const Sqlite_Run q = run_sqlite(count, dir);
  const double sqlite_rate = static_cast<double>(count) / q.wall;
  std::printf("sqlite: same inserts, one transaction, four keys: %.2f s wall, %.2f s CPU -> %.0f records/s,"
              " %.0f per CPU second, file %ju bytes\n",
              q.wall, q.cpu, sqlite_rate, static_cast<double>(count) / q.cpu,
              static_cast<uintmax_t>(fs::file_size(dir + "/mail.sqlite")));
  std::printf("ratio PKTLOAD / sqlite: %.2f by wall time, %.2f by CPU time\n", pktload_rate / sqlite_rate,
              q.cpu / pktload_cpu);
  if (argc <= 2) fs::remove_all(dir);
  return 0;
}
