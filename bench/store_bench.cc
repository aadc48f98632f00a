// Store against SQLite on the message-file workload: 100,000 variable-length
// records (255-byte fixed part plus 200..3,000 bytes of text) added through
// the four message indexes, then read back whole in the order of each index.
// SQLite does the same in one transaction with the same four indexes.
//
//   store_bench [records] [directory] [keep]   (keep: leave the files for storecheck)
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_exec.h"
#include "mailbase/files.h"
#include "store/isam.h"
#include "util/bytes.h"

namespace {

// Generates one set of messages in memory, pushes it through two storage engines in turn and
// prints their speeds side by side. main hands the same vector to run_store and run_sqlite, and
// both turn each message into bytes with record, so the stored bodies match. Each runner deletes
// its old files, times an insert phase and a four-index read phase, and returns a Result. main
// then requires four reads per record from both engines, or exits with 1.
constexpr int kBuffers = 512;  // 2 MB of nodes, as SQLite's default page cache

struct Msg {
  std::string bbs;
  uint16_t skConf, confNbr, dup;
  uint32_t msgNbr;
  std::string to, from, subj;
  std::vector<uint8_t> text;
};

// Joins random syllables until there are at least n characters, then cuts to exactly n and
// capitalises the first: for n = 5, "cor" and "dan" give "cordan", then "Corda".
std::string word(std::mt19937& rng, size_t n) {
  static const char* parts[] = {"al", "be", "cor", "dan", "el", "fi", "gus", "han", "ir", "jo", "ka", "lu", "mar", "ne"};
  std::string s;
  while (s.size() < n) s += parts[rng() % 14];
  s.resize(n);
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::vector<Msg> workload(size_t n) {
  // The fixed seed gives repeated runs of one build the same records, so their timings can be
  // compared.
  std::mt19937 rng(42);
  std::vector<Msg> ms(n);
  // One counter per conference, starting at 1. Conference and message number together are
  // therefore unique, which keeps all four unique indexes free of duplicates even when two
  // messages share a name or subject.
  std::vector<uint32_t> next(20, 1);
  for (size_t i = 0; i < n; ++i) {
    Msg& m = ms[i];
    m.bbs = "BENCHBBS";
    m.skConf = static_cast<uint16_t>(rng() % 20);
    m.confNbr = m.skConf;
    m.msgNbr = next[m.skConf]++;
    m.dup = 0;
    m.to = word(rng, 5 + rng() % 15) + " " + word(rng, 4 + rng() % 5);
    m.from = word(rng, 5 + rng() % 15) + " " + word(rng, 4 + rng() % 5);
    m.subj = "Re: " + word(rng, 8 + rng() % 17);
    m.text.resize(200 + rng() % 2801);
    for (auto& b : m.text) b = static_cast<uint8_t>('a' + rng() % 26);
  }
  return ms;
}

// Blanks the whole field first, so a short value is padded on the right and a longer one is cut at
// len. No terminator is written.
void fill_field(uint8_t* at, size_t len, const std::string& s) {
  std::memset(at, ' ', len);
  std::memcpy(at, s.data(), std::min(len, s.size()));
}

std::vector<uint8_t> record(const Msg& m) {
  std::vector<uint8_t> r(255 + m.text.size(), 0);
  util::put16(r.data(), m.confNbr);
  util::put32(r.data() + 2, m.msgNbr);
  // The three fields start 46 bytes apart but fill only 45, so the bytes at 51, 97 and 143 keep
  // the zero from the vector's initial fill.
  fill_field(r.data() + 6, 45, m.to);
  fill_field(r.data() + 52, 45, m.from);
  fill_field(r.data() + 98, 45, m.subj);
  util::put16(r.data() + 151, m.skConf);
  util::put16(r.data() + 222, m.dup);
  // Copies a fixed 8 bytes, which BENCHBBS fills exactly; a shorter name would be read past its
  // end.
  std::memcpy(r.data() + 244, m.bbs.data(), 8);
  std::memcpy(r.data() + 255, m.text.data(), m.text.size());
  return r;
}

// Process CPU time: the machine is shared, so wall time mostly measures the
// other jobs; both are printed.
double now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The steady clock's epoch is arbitrary, so only the difference of two calls means anything.
double wall() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// This is a high-water mark that never falls, so a later reading shows growth only where the
// process went past its earlier peak.
long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Result {
  double addSeconds = 0, readSeconds = 0, wallSeconds = 0;
  uint64_t readRecords = 0, bytes = 0;
};

Result run_store(const std::vector<Msg>& ms, const std::string& dir) {
  Result res;
  std::string base = dir + "/MAIL";
  std::filesystem::remove(base + ".dat");
  std::filesystem::remove(base + ".idx");
  if (INTISAM(kBuffers, 15, 32)) std::exit(1);
  // Laid out as the mail base's message file, with its four indexes.
  IsamFileDef def{base.c_str(), -1, 255, 8192, 5, 4, 4096, 1, msg_indices, nullptr, nullptr, -1};
  if (CREIFIL(&def)) {
    std::fprintf(stderr, "CREIFIL failed: %d\n", isam_err);
    std::exit(1);
  }
  // Valid only once CREIFIL has succeeded. The four indexes are addressed as this number plus 1 to
  // 4.
  int s = def.assignedFileNumber;
  // Both clocks start after the files are created; run_sqlite likewise creates its table and
  // indexes before timing.
  double w0 = wall();
  double t0 = now();
  for (const Msg& m : ms) {
    std::vector<uint8_t> r = record(m);
    if (ADDVREC(s, r.data(), static_cast<unsigned>(r.size()))) {
      std::fprintf(stderr, "ADDVREC failed: %d on %d\n", isam_err, isam_fil);
      std::exit(1);
    }
  }
  res.addSeconds = now() - t0;
  // Must hold the largest record, 255 + 3,000 = 3,255 bytes; enlarge it if workload makes longer
  // texts.
  std::vector<uint8_t> buf(3300);
  t0 = now();
  for (int k = 1; k <= 4; ++k) {
    for (int r = FRSREC(s + k, buf.data()); r == 0; r = NXTREC(s + k, buf.data())) {
      if (REDVREC(s, buf.data(), static_cast<unsigned>(buf.size()))) std::exit(1);
      res.bytes += 255;
      ++res.readRecords;
    }
    // The loop stops on any nonzero result, but only this code means the index was read to its
    // end. Anything else would leave the count short.
    if (isam_err != KB_ERR_NOT_FOUND) {
      std::fprintf(stderr, "scan of index %d ended with %d\n", k, isam_err);
      std::exit(1);
    }
  }
  // Closing is counted in the read time, as sqlite3_close is in run_sqlite.
  CLIFIL(&def);
  CLISAM();
  res.readSeconds = now() - t0;
  res.wallSeconds = wall() - w0;
  return res;
}

Result run_sqlite(const std::vector<Msg>& ms, const std::string& dir) {
  Result res;
  std::string file = dir + "/mail.sqlite";
  std::filesystem::remove(file);
  sqlite3* db;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::exit(1);
  sqlite3_stmt* ins = sql_message_table(db);
  double w0 = wall();
  double t0 = now();
  // Without an explicit transaction SQLite would commit after every insert. The COMMIT comes
  // before the add time is taken, so its cost is included.
  sql(db, "BEGIN");
  for (const Msg& m : ms) {
    std::vector<uint8_t> r = record(m);  // the same record image, stored as the body
    std::string to(m.to), from(m.from), subj(m.subj);
    for (std::string* f : {&to, &from, &subj}) {
      // Key columns are upper-cased and exactly 25 characters: a 28-character name loses its last
      // three, a 10-character one gains 15 blanks. The body in r keeps the original spelling.
      f->resize(25, ' ');
      for (char& c : *f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, since these strings and r end with the loop
    // pass.
    sqlite3_bind_text(ins, 1, m.bbs.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, m.skConf);
    sqlite3_bind_int(ins, 3, m.confNbr);
    sqlite3_bind_int64(ins, 4, m.msgNbr);
    sqlite3_bind_int(ins, 5, m.dup);
    sqlite3_bind_text(ins, 6, to.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, from.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 8, subj.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 9, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite insert: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    // A stepped statement must be reset before it can be bound again. Old bindings survive the
    // reset, but all nine are replaced in the next pass.
    sqlite3_reset(ins);
  }
  sql(db, "COMMIT");
  res.addSeconds = now() - t0;
  sqlite3_finalize(ins);
  // INDEXED BY makes SQLite use the named index or reject the query, and each ORDER BY lists that
  // index's columns in order, so no separate sort is needed.
  const char* scans[] = {
      "SELECT body FROM msg INDEXED BY i_nbr ORDER BY bbs, sk_conf, conf_nbr, msg_nbr, dup",
      "SELECT body FROM msg INDEXED BY i_to ORDER BY bbs, sk_conf, to_, msg_nbr, dup",
      "SELECT body FROM msg INDEXED BY i_from ORDER BY bbs, sk_conf, from_, msg_nbr, dup",
      "SELECT body FROM msg INDEXED BY i_subj ORDER BY bbs, sk_conf, subj, msg_nbr, dup",
  };
  std::vector<uint8_t> buf(3300);
  t0 = now();
  for (const char* q : scans) {
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, q, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      int len = sqlite3_column_bytes(st, 0);
      std::memcpy(buf.data(), sqlite3_column_blob(st, 0), static_cast<size_t>(len));
      res.bytes += static_cast<uint64_t>(len);
      ++res.readRecords;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  res.readSeconds = now() - t0;
  res.wallSeconds = wall() - w0;
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/store_bench";
  std::filesystem::create_directories(dir);
  std::vector<Msg> ms = workload(n);
  std::printf("%zu records, node buffers %d x 4096 bytes (a new CONFIG.SK2 holds 12; mailbase_bench measures that)\n",
              n, kBuffers);
  // Taken after workload, so the baseline already includes the generated messages.
  long rss0 = peak_rss_kb();
  Result st = run_store(ms, dir);
  long rssStore = peak_rss_kb();
  uintmax_t storeBytes = std::filesystem::file_size(dir + "/MAIL.dat") + std::filesystem::file_size(dir + "/MAIL.idx");
  Result sq = run_sqlite(ms, dir);
  uintmax_t sqlBytes = std::filesystem::file_size(dir + "/mail.sqlite");
  auto rate = [](double count, double secs) { return secs > 0 ? count / secs : 0; };
  std::printf("CPU time; rec/s = records per CPU second\n");
  std::printf("store : add %9.0f rec/s (%.2f s), read by 4 indexes %9.0f rec/s (%.2f s), wall %.2f s, files %ju bytes\n",
              rate(static_cast<double>(n), st.addSeconds), st.addSeconds,
              rate(static_cast<double>(st.readRecords), st.readSeconds), st.readSeconds, st.wallSeconds, storeBytes);
  std::printf("sqlite: add %9.0f rec/s (%.2f s), read by 4 indexes %9.0f rec/s (%.2f s), wall %.2f s, file %ju bytes\n",
              rate(static_cast<double>(n), sq.addSeconds), sq.addSeconds,
              rate(static_cast<double>(sq.readRecords), sq.readSeconds), sq.readSeconds, sq.wallSeconds, sqlBytes);
  std::printf("ratio store/sqlite: add %.2f, read %.2f (above 1: the store is faster)\n",
              sq.addSeconds / st.addSeconds, sq.readSeconds / st.readSeconds);
  std::printf("peak RSS: before %ld KB, after store %ld KB (workload held in memory by the benchmark itself)\n",
              rss0, rssStore);
  // With the default 100,000 records each engine must deliver 400,000. A mismatch returns before
  // the cleanup below, leaving the files in place.
  if (st.readRecords != 4 * n || sq.readRecords != 4 * n) {
    std::fprintf(stderr, "read counts differ: store %llu sqlite %llu\n",
                 static_cast<unsigned long long>(st.readRecords), static_cast<unsigned long long>(sq.readRecords));
    return 1;
  }
  // Any third argument keeps the files, whatever its text. Otherwise the whole directory goes,
  // including anything else in a directory named on the command line.
  if (argc <= 3) std::filesystem::remove_all(dir);
  return 0;
}
