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

#include "bench/sqlite_exec.h"
#include "qwk/format.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kConferences = 20;
constexpr char kUser[] = "JOHN DOE";

const char* const kFirst[] = {"JOHN",  "MARY",   "ROBERT", "LINDA",  "MICHAEL", "BARBARA", "DAVID", "SUSAN",
                              "JAMES", "KAREN",  "PAUL",   "NANCY",  "MARK",    "BETTY",   "GEORGE", "HELEN",
                              "KEVIN", "SANDRA", "BRIAN",  "DONNA",  "RONALD",  "CAROL",   "EDWARD", "RUTH"};
const char* const kLast[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN",  "JONES",  "MILLER", "DAVIS",   "WILSON",
                             "ANDERSON", "TAYLOR", "THOMAS",  "MOORE",  "MARTIN", "JACKSON", "THOMPSON", "WHITE",
                             "HARRIS", "CLARK",   "LEWIS",    "ROBINSON", "WALKER", "YOUNG", "ALLEN", "KING"};
const char* const kTopics[] = {"modem settings", "new BBS software", "2400 baud", "file transfer protocols",
                               "the sysop meeting", "door games", "Turbo Pascal", "QWK readers", "hard disk prices",
                               "echomail rules", "the weekend", "printer drivers", "a virus warning", "ANSI art",
                               "memory managers", "sound cards", "the user list", "upload ratios"};
const char* const kWords[] = {"the", "modem", "board", "message", "reply", "file", "upload", "download", "sysop",
                              "echo", "network", "night", "call", "phone", "line", "speed", "packet", "reader",
                              "conference", "software", "version", "disk", "memory", "screen", "works", "fine",
                              "never", "again", "thanks", "question", "answer", "maybe", "tomorrow", "weekend"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&list)[N]) {
  return list[rng() % N];
}

// Message i of the packet, the same every time it is asked for.
struct Msg {
  uint16_t conference;
  long number;
  std::string to, from, subject, text;  // text lines end with '\n'
};

Msg message(long i) {
  std::mt19937 rng(static_cast<unsigned>(i) * 2654435761u + 7);
  Msg m;
  m.conference = static_cast<uint16_t>(rng() % kConferences);
  m.number = 1000 + i;
  m.to = rng() % 40 == 0 ? kUser : rng() % 3 == 0 ? "ALL" : std::string(pick(rng, kFirst)) + " " + pick(rng, kLast);
  m.from = std::string(pick(rng, kFirst)) + " " + pick(rng, kLast);
  m.subject = (rng() % 2 ? "RE: " : "") + std::string(pick(rng, kTopics));
  const size_t len = 200 + rng() % 2801;
  std::string line;
  while (m.text.size() < len) {
    const char* w = pick(rng, kWords);
    if (line.size() + std::strlen(w) + 1 > 72) {
      m.text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
  }
  m.text.resize(len - 1);
  m.text += "\n";
  return m;
}

bool write_file(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// Writes CONTROL.DAT, MESSAGES.DAT and the index files into dir and zips them
// into packet.
bool make_packet(long count, const std::string& dir, const std::string& packet) {
  std::string control = "Bench BBS\r\nSpringfield\r\n555-0100\r\nTHE SYSOP\r\n1,BENCH\r\n01-01-1994,12:00:00\r\n";
  control += std::string(kUser) + "\r\n\r\n0\r\n" + std::to_string(count) + "\r\n" +
             std::to_string(kConferences - 1) + "\r\n";
  for (int c = 0; c < kConferences; ++c) control += std::to_string(c) + "\r\nTopic " + std::to_string(c) + "\r\n";
  control += "HELLO\r\nNEWS\r\nGOODBYE\r\n0\r\n0\r\n";
  if (!write_file(dir + "/CONTROL.DAT", control)) return false;

  FILE* dat = std::fopen((dir + "/MESSAGES.DAT").c_str(), "wb");
  if (!dat) return false;
  std::string block = qwk::Encode_Text("Produced by import_bench");
  std::fwrite(block.data(), 1, block.size(), dat);
  size_t blocks = 1;
  std::vector<std::string> ndx(kConferences);
  for (long i = 0; i < count; ++i) {
    const Msg m = message(i);
    const std::string text = qwk::Encode_Text(m.text);
    qwk::PCB12_Header h;
    std::memset(&h, ' ', sizeof h);
    qwk::Put_Field(h.MsgNumber, std::to_string(m.number));
    qwk::Put_Field(h.Date, "01-01-94");
    qwk::Put_Field(h.Time, "12:00");
    qwk::Put_Field(h.To, m.to);
    qwk::Put_Field(h.From, m.from);
    qwk::Put_Field(h.Subj, m.subject);
    qwk::Put_Field(h.Blocks, std::to_string(1 + text.size() / qwk::kBlockSize));
    h.Read = qwk::kActive;
    h.Conf = static_cast<uint8_t>(m.conference);
    h.ExtConf = 0;
    uint8_t e[qwk::kNdxEntrySize];
    qwk::Uint_To_MBF(static_cast<uint32_t>(blocks + 1), e);
    e[4] = static_cast<uint8_t>(m.conference);
    ndx[m.conference].append(reinterpret_cast<const char*>(e), sizeof e);
    std::fwrite(&h, 1, sizeof h, dat);
    std::fwrite(text.data(), 1, text.size(), dat);
    blocks += 1 + text.size() / qwk::kBlockSize;
  }
  if (std::fclose(dat) != 0) return false;
  std::vector<std::string> cmd = {"zip", "-j", "-q", "-1", packet, dir + "/CONTROL.DAT", dir + "/MESSAGES.DAT"};
  for (int c = 0; c < kConferences; ++c) {
    const std::string name = dir + "/" + qwk::Ndx_File_Name(static_cast<unsigned>(c));
    if (!write_file(name, ndx[c])) return false;
    cmd.push_back(name);
  }
  std::string line;
  for (const auto& a : cmd) line += a + " ";
  return std::system(line.c_str()) == 0;
}

struct Pktload_Run {
  int status = -1;
  double unpacked_at = -1;  // seconds from the start to the first line after the unpacker
  double totals_at = -1;    // to the totals line
  double wall = 0;
  long peak_kb = 0;
  double cpu = 0;  // CPU seconds of PKTLOAD and the unpacker it ran
  std::string totals;
  std::string last;  // the last lines of standard error
  long lines = 0;
};

double Cpu_Seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Process_Cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Cpu_Seconds(u);
}

Pktload_Run run_pktload(const std::string& pktload, const std::string& home, const std::string& packet) {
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
    r.last += buf;
    if (r.last.size() > 4000) r.last.erase(0, r.last.size() - 2000);
    if (r.unpacked_at < 0 && std::strncmp(buf, " BBS ", 5) == 0) r.unpacked_at = seconds();
    if (std::strncmp(buf, " Total new mail:", 16) == 0) {
      r.totals_at = seconds();
      r.totals = buf;
    }
  }
  std::fclose(err);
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
double unpacker_cpu(const std::string& packet, const std::string& dir) {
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
  sql(db, "CREATE TABLE msg(bbs TEXT, sk_conf INT, conf_nbr INT, msg_nbr INT, dup INT, to_ TEXT, from_ TEXT,"
          " subj TEXT, rec BLOB)");
  sql(db, "CREATE UNIQUE INDEX i_nbr ON msg(bbs, sk_conf, conf_nbr, msg_nbr, dup)");
  sql(db, "CREATE UNIQUE INDEX i_to ON msg(bbs, sk_conf, to_, msg_nbr, dup)");
  sql(db, "CREATE UNIQUE INDEX i_from ON msg(bbs, sk_conf, from_, msg_nbr, dup)");
  sql(db, "CREATE UNIQUE INDEX i_subj ON msg(bbs, sk_conf, subj, msg_nbr, dup)");
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(db, "INSERT INTO msg VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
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
  if (!make_packet(count, src, packet)) {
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
