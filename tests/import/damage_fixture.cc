// The damage fixture: golden home, child runs under limits, record counts.
#include "damage_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/bbslist.h"
#include "mailbase/conferences.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/process.h"
#include "store/check.h"
#include "support/pktload_run.h"
#include "ui/console.h"
#include "util/bytes.h"
#include "util/dates.h"

namespace damage {

namespace fs = std::filesystem;

// Prepares a mail base home once per suite, gives each test its own copy to damage, runs PKTLOAD
// on it as a child process and counts or checks what is left in the files. SetUpTestSuite builds
// the golden home through real runs and direct mail base calls; SetUp and Fresh copy it and point
// the configuration at the copy. Tests then change files, make a packet, run the program, and
// compare counts, check reports or snapshots. The two static paths are shared by the suite and
// must be set before a copy is made.
std::string DamageHome::golden_;
// Parent of the golden home. The packets are built here, outside the home, so they are not copied
// into the tests.
std::string DamageHome::goldenRoot_;

namespace {

std::string binary() { return testing_support::Test_Binary("PKTLOAD"); }

// A failed read is not reported, so callers check the size before they use the bytes.
std::string slurp(const std::string& path) {
  std::string s;
  platform::read_file(path, &s);
  return s;
}

}  // namespace

Child_Run Run_Pktload(const std::string& home, const std::vector<std::string>& args, double timeLimit,
                uint64_t fileSizeLimit) {
  Child_Run r;
  // Both files lie beside the home, not in it, so that they do not show up among the home's own
  // files.
  std::string out = home + "/../.stdout", err = home + "/../.stderr";
  auto start = std::chrono::steady_clock::now();
  const pid_t pid = testing_support::Start_Child(
      {binary(), args, home, {{"SKIMBT", home + "/"}, {"SKMBT", ""}}, "", out, err, fileSizeLimit});
  int status = 0;
  for (;;) {
    // WNOHANG returns at once with 0 while the child runs, which lets the loop check the time
    // every 5 ms or so.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t > timeLimit) {
      kill(pid, SIGKILL);
      // The killed child must still be waited for, or it would stay as a zombie; this wait may
      // block, as SIGKILL cannot be ignored.
      waitpid(pid, &status, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // -2 means the time ran out, 0 to 255 is the child's own exit code, and a death by signal gives
  // 128 plus its number: SIGSEGV, 11, gives 139.
  r.code = r.timedOut ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(out);
  r.err = slurp(err);
  platform::remove_file(out);
  platform::remove_file(err);
  return r;
}

std::string Control(const std::string& line5, const std::string& count) {
  const std::vector<std::string> lines = {"Test BBS", "Town", "555", "Sysop Name", line5, "date", "USER",
                                          "", "0", "0", count, "1", "General", "7", "Trading",
                                          "", "", ""};
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string Zip(const std::string& dir, const std::string& name, const std::map<std::string, std::string>& files) {
  std::string src = dir + "/.zipsrc";
  fs::create_directories(src);
  // -j stores bare file names, without the path of the staging directory.
  std::vector<std::string> cmd = {"zip", "-j", "-q", dir + "/" + name};
  for (const auto& [file, text] : files) {
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(platform::write_file_atomic(src + "/" + file, text.data(), text.size()), 0);
    cmd.push_back(src + "/" + file);
  }
  // zip adds to an archive that exists, so an old one would keep its former entries.
  platform::remove_file(dir + "/" + name);
  platform::ChildExit end;
  EXPECT_EQ(platform::run_child(cmd, &end), 0);
  EXPECT_EQ(end.code, 0);
  fs::remove_all(src);
  return dir + "/" + name;
}

// Walks the blocks of MAIL.dat and counts the 0xFAFA ones by the 8-byte id at offset 244 of their
// data. The walk starts at the offset stored at byte 2 and stops at an unknown mark or at a 0xFAFA
// block cut off by the end of the file. A file under 64 bytes gives an empty map.
std::map<std::string, int> Count_Mail(const std::string& home) {
  std::map<std::string, int> n;
  std::string d = slurp(home + "/MAIL.dat");
  if (d.size() < 64) return n;
  const auto* b = reinterpret_cast<const uint8_t*>(d.data());
  // 1ull makes the sum 64 bits wide, so a damaged value of 0xFFFFFFFF does not wrap to 0; the file
  // size then limits it.
  uint64_t end = std::min<uint64_t>(util::get32(b + 28) + 1ull, d.size());
  for (uint64_t at = util::get16(b + 2); at + 6 <= end;) {
    uint16_t mark = util::get16(b + at), space = util::get16(b + at + 2);
    if (mark == 0xFAFA && at + 6 + 252 <= d.size()) {
      std::string id(d.data() + at + 6 + 244, 8);
      // c_str() ends the key at the first zero byte, so a padded id is counted under "ALPHA".
      n[id.c_str()]++;
    } else if (mark != 0xFDFD && mark != 0xFBFB) {
      break;
    }
    // A block takes 6 bytes more than its space: 300 moves on by 306. Even a space of 0 moves
    // forward, so the loop ends on damaged data too.
    at += 6u + space;
  }
  return n;
}

std::map<std::string, int> Count_Areas(const std::string& home) {
  std::map<std::string, int> n;
  std::string d = slurp(home + "/AREAS.dat");
  if (d.size() < 64) return n;
  const auto* b = reinterpret_cast<const uint8_t*>(d.data());
  uint64_t end = std::min<uint64_t>(util::get32(b + 28) + 1ull, d.size());
  // Records are 59 bytes each from offset 177, the second at 236; a partial one at the end is left
  // out.
  for (uint64_t at = 177; at + 59 <= end; at += 59) {
    if (b[at] == 0xFF) continue;
    std::string id(d.data() + at, 8);
    n[id.c_str()]++;
  }
  return n;
}

// An empty result means no problems were found, so comparing with "" prints the problems when a
// test fails.
std::string Check(const std::string& home, const std::string& base) {
  kb::CheckReport r = kb::check_files(home + "/" + base, kb::known_definition(base));
  std::string s;
  for (const auto& p : r.problems) s += p + "\n";
  return s;
}

// Maps each regular file's path to its size and hash, so comparing two snapshots shows added,
// missing and changed files. Compare them within one process, since std::hash may differ between
// runs.
std::map<std::string, std::string> Snapshot(const std::string& dir, bool recurse) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  auto add = [&](const fs::directory_entry& e) {
    if (!e.is_regular_file(ec)) return;
    std::string data = slurp(e.path());
    out[e.path().string()] = std::to_string(data.size()) + ":" + std::to_string(std::hash<std::string>{}(data));
  };
  if (recurse) {
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) add(e);
  } else {
    for (const auto& e : fs::directory_iterator(dir, ec)) add(e);
  }
  return out;
}

void DamageHome::SetUpTestSuite() {
  // mkdtemp writes the final name into this array. The pattern must stay as long as the one in
  // SetUp, because Fresh replaces one path with the other in place.
  char tmpl[] = "/tmp/dg_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  goldenRoot_ = tmpl;
  golden_ = goldenRoot_ + "/h";
  fs::create_directories(golden_);
  // A first run writes the configuration; then the two BBSes.
  Run_Pktload(golden_, {"NONE.QWK"}, 60);
  for (const char* id : {"ALPHA", "BETA"}) {
    std::string p = Zip(goldenRoot_, std::string(id) + ".QWK",
                        {{"CONTROL.DAT", Control(std::string("1234,") + id)}, {"MESSAGES.DAT", ""}});
    Child_Run r = Run_Pktload(golden_, {p}, 60);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // The messages, filed through the mail base into a member conference of
  // each BBS (dated today, so that the purge keeps them).
  static const bool console = [] {
    Console_Force_Headless(true);
    Console_Start();
    return true;
  }();
  (void)console;
  std::string cwd;
  ASSERT_EQ(platform::current_directory(&cwd), 0);
  ASSERT_EQ(platform::change_directory(golden_), 0);
  std::string cfg = slurp(golden_ + "/CONFIG.SK2");
  // The bytes are copied straight over Var, so the size must match exactly.
  ASSERT_EQ(cfg.size(), sizeof(Reader_Vars));
  std::memcpy(&Var, cfg.data(), sizeof Var);
  ASSERT_EQ(SK2_Init(), 0);
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  auto m = std::make_unique<t_SK2_Msg>();
  for (const char* id : {"ALPHA", "BETA"}) {
    BBS_Config bbs{};
    ASSERT_EQ(SK2_OpenBBS(&bbs, id), 0);
    char name[21] = "Local mail";
    ASSERT_EQ(SK2_AddConference(&bbs, 1, name, 5, 0), 0);
    ASSERT_EQ(SK2_WriteBBSConfig(&bbs), 0);
    for (int i = 1; i <= kMessages; ++i) {
      // The same object serves all the messages; clearing it keeps fields and text of the previous
      // one out.
      std::memset(m.get(), 0, sizeof(t_SK2_Msg));
      SK2_SetBBS(m.get(), id);
      m->Conf_nbr = 5;
      m->SK_Conf = 5;
      m->Msg_nbr = i;
      m->date_rcvd = SK2_GetDate();
      std::string to = "READER " + std::to_string(i % 17), subj = "Subject " + std::to_string(i);
      SK2_MsgTo(m.get(), to.c_str(), 25);
      SK2_MsgFrom(m.get(), "AUTHOR", 25);
      SK2_MsgSubject(m.get(), subj.c_str(), 25);
      // Text lengths vary: message 299 has 299 x's and message 300 has none.
      std::string text = "Message " + std::to_string(i) + " of " + id + "\n" + std::string(i % 300, 'x') + "\n";
      std::memcpy(m->text, text.c_str(), text.size() + 1);
      t_Conf conf{};
      ASSERT_EQ(SK2_OpenConference(id, &conf, 5), 0);
      ASSERT_EQ(SK2_AddMessageToConference(&conf, m.get()), 0) << id << " " << i;
      SK2_CloseConference(&conf);
    }
  }
  // The mail base is closed before the files are checked and copied.
  SK2_CloseMailbase();
  SK2_Exit();
  MB_FreeBBSList();
  platform::change_directory(cwd);
  ASSERT_EQ(Check(golden_, "MAIL"), "");
  ASSERT_EQ(Check(golden_, "AREAS"), "");
}

void DamageHome::TearDownTestSuite() {
  std::error_code ec;
  fs::remove_all(goldenRoot_, ec);
}

// The copy sits one level below root_, which leaves room beside it for the packet and the child's
// output files.
void DamageHome::SetUp() {
  ASSERT_FALSE(golden_.empty());
  char tmpl[] = "/tmp/dc_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  home_ = root_ + "/h";
  Fresh();
}

// Can be called again within a test to throw away the damage and start from the golden state.
void DamageHome::Fresh() {
  std::error_code ec;
  fs::remove_all(home_, ec);
  fs::copy(golden_, home_, fs::copy_options::recursive);
  // The configuration names its home: the copy's own (same length).
  ASSERT_EQ(home_.size(), golden_.size());
  std::string data = slurp(Path("CONFIG.SK2"));
  ASSERT_EQ(data.size(), sizeof(Reader_Vars));
  // The path is replaced wherever it occurs in the raw bytes. Equal lengths keep the fields at
  // their offsets and the size at sizeof(Reader_Vars).
  for (size_t at = data.find(golden_); at != std::string::npos; at = data.find(golden_, at + 1)) {
    data.replace(at, golden_.size(), home_);
  }
  Reader_Vars rv;
  std::memcpy(&rv, data.data(), sizeof rv);
  ASSERT_EQ(Write_ReaderConfig(rv), 0);
}

void DamageHome::TearDown() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::vector<uint8_t> DamageHome::Bytes(const std::string& name) const {
  std::string s = slurp(Path(name));
  return std::vector<uint8_t>(s.begin(), s.end());
}

void DamageHome::Write(const std::string& name, const std::vector<uint8_t>& b) const {
  // The file is cut to the new length, so a shorter vector truncates it. The temporary stream
  // closes at the end of the statement, before a child can read the file.
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                      static_cast<std::streamsize>(b.size()));
}

void DamageHome::Configure(const std::function<void(Reader_Vars&)>& change) const {
  std::string data = slurp(Path("CONFIG.SK2"));
  ASSERT_EQ(data.size(), sizeof(Reader_Vars));
  Reader_Vars rv;
  std::memcpy(&rv, data.data(), sizeof rv);
  change(rv);
  ASSERT_EQ(Write_ReaderConfig(rv), 0);
}

// An empty control stands for the default ALPHA text, so an empty CONTROL.DAT cannot be made this
// way. Each call replaces the previous ALPHA.QWK.
std::string DamageHome::Packet(const std::string& control) const {
  return Zip(root_, "ALPHA.QWK",
             {{"CONTROL.DAT", control.empty() ? Control("1234,ALPHA") : control}, {"MESSAGES.DAT", ""}});
}

}  // namespace damage
