// Crash safety: a child process adds, rewrites and deletes messages in a
// MAIL-shaped pair and is killed with SIGKILL at a random moment.  The child
// writes each operation to a side file before it starts ("B ...") and after
// it returned ("E"), so the parent knows every confirmed operation and the
// one in flight.  After each kill the pair must refuse to open (or be clean),
// rebuild, pass the checker, and hold every confirmed record - found through
// every index with its whole contents.  The record of the operation in flight
// may be absent or present with any contents (a rewrite in place can be cut
// in the middle of its bytes), but when present it is found alike through
// every index.
//
// A handful of kills by default; MAIL_LONG_TESTS=1 runs several hundred.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "rebuild_fixture.h"

namespace {

constexpr unsigned kNumbers = 120;  // message numbers the child works on

struct State {
  unsigned ver, len;
  bool any = false;  // contents unknown (left by a cut rewrite); only presence counts
  bool operator==(const State&) const = default;
};
using Model = std::map<unsigned, State>;  // message number -> version and text length

void log_line(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) _exit(5);
    done += static_cast<size_t>(n);
  }
}

std::vector<uint8_t> index0_key(int d, unsigned number) {
  std::vector<uint8_t> key(80);
  auto probe = rbt::message(number, 0, 0);
  frmkey(d + 1, probe.data(), key.data(), 0);
  return key;
}

// The child: works until it is killed; ends with 3/4 on an unexpected error.
[[noreturn]] void child(IsamFileDef* def, Model model, int fd, unsigned seed, unsigned firstVersion) {
  std::mt19937 rng(seed);
  if (OPNIFIL(def)) {
    log_line(fd, "X open " + std::to_string(isam_err) + "\n");
    _exit(3);
  }
  std::vector<uint8_t> rec, cur(rbt::kMsgHeader);
  unsigned version = firstVersion;
  for (;;) {
    int d = def->assignedFileNumber;
    if (rng() % 64 == 0) {
      log_line(fd, "B C\n");
      if (CLIFIL(def) || OPNIFIL(def)) {
        log_line(fd, "X reopen " + std::to_string(isam_err) + "\n");
        _exit(4);
      }
      log_line(fd, "E\n");
      continue;
    }
    unsigned number = 1 + rng() % kNumbers;
    char op = !model.count(number) ? 'A' : rng() % 10 < 7 ? 'R' : 'D';
    State next{0, 0};
    if (op != 'D') next = {++version, 20 + static_cast<unsigned>(rng() % 700)};
    std::ostringstream b;
    b << "B " << op << ' ' << number << ' ' << next.ver << ' ' << next.len << '\n';
    log_line(fd, b.str());
    rec = rbt::message(number, next.ver, next.len);
    int err;
    if (op == 'A') {
      err = ADDVREC(d, rec.data(), static_cast<unsigned>(rec.size()));
    } else {
      err = EQLREC(d + 1, index0_key(d, number).data(), cur.data());
      if (!err) err = op == 'R' ? RWTVREC(d, rec.data(), static_cast<unsigned>(rec.size())) : DELVREC(d);
    }
    if (err) {
      log_line(fd, "X " + std::string(1, op) + " " + std::to_string(err) + "\n");
      _exit(4);
    }
    if (op == 'D') model.erase(number);
    else model[number] = next;
    log_line(fd, "E\n");
  }
}

// What the side file says: the model after every confirmed operation, and
// the operation in flight (number and its state after it), if any.
struct Outcome {
  Model confirmed;
  std::optional<std::pair<unsigned, std::optional<State>>> inFlight;
  size_t operations = 0;
  std::string error;
};

Outcome replay(const std::string& text, Model model) {
  Outcome o;
  std::istringstream in(text);
  std::string line;
  std::optional<std::pair<unsigned, std::optional<State>>> open;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    if (tag == "B") {
      char op;
      f >> op;
      if (op == 'C') {
        open.reset();
        continue;
      }
      unsigned number, ver, len;
      f >> number >> ver >> len;
      std::optional<State> after;
      if (op != 'D') after = State{ver, len};
      open = std::make_pair(number, after);
    } else if (tag == "E") {
      if (open) {
        if (open->second) model[open->first] = *open->second;
        else model.erase(open->first);
        ++o.operations;
      }
      open.reset();
    } else {
      o.error = line;
    }
  }
  // A line cut by the kill has no "E"; "B" lines are written whole or not at all.
  o.inFlight = open;
  o.confirmed = model;
  return o;
}

class KillTest : public rbt::RebuildTest {
 protected:
  // Small nodes and few buffers: deep trees whose nodes are written back
  // often, so a kill finds index files in every state.
  int buffers() const override { return 4; }
  int sectors() const override { return 2; }

  // Reads a message whole through index 0; nothing when it is absent.
  std::optional<std::vector<uint8_t>> find(int d, unsigned number) {
    std::vector<uint8_t> buf(70000);
    if (EQLREC(d + 1, index0_key(d, number).data(), buf.data())) return std::nullopt;
    unsigned len = GETVLEN(d);
    EXPECT_EQ(REDVREC(d, buf.data(), static_cast<unsigned>(buf.size())), 0);
    buf.resize(len);
    return buf;
  }

  void run(int rounds) {
    rbt::MailDef m(path("MAIL"));
    create_var(&m.def, {});
    Model model;
    std::mt19937 rng(20261216);
    unsigned version = 0;
    size_t operations = 0, rebuilds = 0;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::string logName = path("ops.log");
      int fd = open(logName.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      unsigned seed = static_cast<unsigned>(rng());
      unsigned firstVersion = version;
      fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) child(&m.def, model, fd, seed, firstVersion);
      close(fd);
      // Let the child get past its open (it logs its first operation), then
      // kill it a random time later.
      for (int waited = 0; waited < 5000 && std::filesystem::file_size(logName) == 0; ++waited) usleep(1000);
      usleep(static_cast<useconds_t>(1000 * (rng() % 40)));
      kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      std::ifstream in(logName);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended by itself:\n" << text;
      Outcome o = replay(text, model);
      ASSERT_EQ(o.error, "");
      operations += o.operations;
      version += 100000;  // versions of the next child never meet this one's

      // Recovery: a pair left open refuses to open; rebuild it.
      const char* keep = std::getenv("MAIL_KILL_KEEP");  // directory for the files of a failing round
      if (keep) {
        std::filesystem::copy_file(path("MAIL.dat"), std::string(keep) + "/MAIL.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(path("MAIL.idx"), std::string(keep) + "/MAIL.idx",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(logName, std::string(keep) + "/ops.log",
                                   std::filesystem::copy_options::overwrite_existing);
      }
      int e = OPNIFIL(&m.def);
      if (e == 0) {
        ASSERT_EQ(CLIFIL(&m.def), 0);
      } else {
        ASSERT_EQ(e, 14) << "isam_fil " << isam_fil;
        ASSERT_EQ(RBLIFIL(&m.def), 0) << out;
        ++rebuilds;
      }
      kb::CheckReport report = kb::check_files(path("MAIL"));
      ASSERT_TRUE(report.ok()) << report.text();

      // Every confirmed record through every index; the one in flight in
      // either state.
      ASSERT_EQ(OPNIFIL(&m.def), 0);
      int d = m.def.assignedFileNumber;
      Model now;
      for (unsigned number = 1; number <= kNumbers; ++number) {
        std::vector<std::optional<State>> allowed;
        auto it = o.confirmed.find(number);
        allowed.push_back(it == o.confirmed.end() ? std::nullopt : std::optional<State>(it->second));
        if (o.inFlight && o.inFlight->first == number) allowed.push_back(o.inFlight->second);
        auto got = find(d, number);
        bool inFlight = o.inFlight && o.inFlight->first == number;
        bool matched = inFlight;
        if (inFlight && got) now[number] = State{0, 0, true};
        for (const auto& a : allowed) {
          if (!a && !got) matched = true;
          if (a && got && (a->any || *got == rbt::message(number, a->ver, a->len))) {
            matched = true;
            now[number] = *a;
          }
        }
        ASSERT_TRUE(matched) << "message " << number << (got ? " has the wrong contents" : " is missing")
                             << "; rebuilt: " << (e != 0) << "; rebuild said: " << out << "; in flight: "
                             << (o.inFlight ? std::to_string(o.inFlight->first) : std::string("none"));
        if (!got) continue;
        for (int k = d + 2; k <= d + 4; ++k) {
          uint8_t key[80];
          std::vector<uint8_t> buf(70000);
          ASSERT_GT(frmkey(k, got->data(), key, 0), 0);
          ASSERT_EQ(EQLREC(k, key, buf.data()), 0) << "message " << number << " not in index " << k - d - 1;
          ASSERT_EQ(GETVLEN(d), got->size());
          ASSERT_EQ(REDVREC(d, buf.data(), static_cast<unsigned>(buf.size())), 0);
          buf.resize(got->size());
          ASSERT_EQ(buf, *got) << "index " << k - d - 1;
        }
      }
      for (int k = d + 1; k <= d + 4; ++k) {
        uint8_t key[80];
        size_t entries = 0;
        for (uint32_t p = FRSKEY(k, key); p; p = NXTKEY(k, key)) ++entries;
        ASSERT_EQ(entries, now.size()) << "index " << k - d - 1;
      }
      ASSERT_EQ(CLIFIL(&m.def), 0);
      model = now;
    }
    std::printf("kills %d, confirmed operations %zu, rebuilds %zu, records at the end %zu\n", rounds, operations,
                rebuilds, model.size());
    EXPECT_GT(operations, 0u);
    EXPECT_GT(rebuilds, 0u);
  }
};

TEST_F(KillTest, EveryConfirmedRecordSurvivesAKillAndTheRebuild) {
  const char* longRun = std::getenv("MAIL_LONG_TESTS");
  run(longRun && std::string(longRun) == "1" ? 400 : 8);
}

}  // namespace
