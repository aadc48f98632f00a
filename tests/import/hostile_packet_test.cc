// Hostile and broken packets, one row each, through the built PKTLOAD on a
// home that already holds a BBS's mail: names that try to leave their
// directory (BBS identifier, trailer names, archive members, symbolic links),
// absurd counts and offsets, cut and empty files, packets that are no
// archive, and one that expands past the room on the disk.  Every row ends in
// its exit code under a time limit, without a sanitizer report; afterwards
// the store checker finds MAIL and AREAS sound, the earlier BBS's messages are
// all there, the conference records count what is stored, and nothing
// appeared or changed outside the home directory (the scratch root holds the
// home two levels down, a sibling directory and a file beside the home).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "damage_fixture.h"
#include "library_session.h"
#include "mailbase/message_fields.h"
#include "mailbase/records.h"
#include "packet_builder.h"
#include "platform/file.h"
#include "support/pktload_run.h"
#include "support/zip_bytes.h"
#include "ui/console.h"
#include "util/bytes.h"

namespace {

namespace fs = std::filesystem;
using packet_test::Message;
using packet_test::Packet_Builder;
using testing_support::Zip_Member;

constexpr char kOutsideText[] = "outside the home";

std::string Slurp(const std::string& path) {
  std::string s;
  platform::read_file(path, &s);
  return s;
}

// Every entry under dir but those under skip: its kind, and for a file its
// size and contents' hash, for "nothing appeared or changed here".
std::map<std::string, std::string> Tree(const std::string& dir, const std::string& skip) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    if (path == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status st = it->symlink_status(ec);
    if (fs::is_symlink(st)) {
      out[path] = "link " + fs::read_symlink(it->path(), ec).string();
    } else if (fs::is_directory(st)) {
      out[path] = "dir";
    } else {
      const std::string data = Slurp(path);
      out[path] = std::to_string(data.size()) + ":" + std::to_string(std::hash<std::string>{}(data));
    }
  }
  return out;
}

// What AREAS holds for one BBS: its conference records, the member ones,
// and the messages their records count.
struct Area_Totals {
  int conferences = 0, members = 0, messages = 0;
};
std::map<std::string, Area_Totals> Areas_Totals(const std::string& home) {
  std::map<std::string, Area_Totals> out;
  const std::string d = Slurp(home + "/AREAS.dat");
  if (d.size() < 64) return out;
  const auto* b = reinterpret_cast<const uint8_t*>(d.data());
  const uint64_t end = std::min<uint64_t>(util::get32(b + 28) + 1ull, d.size());
  for (uint64_t at = 177; at + sizeof(t_Conf) <= end; at += sizeof(t_Conf)) {
    if (b[at] == 0xFF) continue;  // a deleted record
    t_Conf c;
    std::memcpy(&c, b + at, sizeof c);
    Area_Totals& t = out[std::string(c.BBS_ID, strnlen(c.BBS_ID, sizeof c.BBS_ID))];
    ++t.conferences;
    t.members += c.member == 1;
    t.messages += c.num_msgs;
  }
  return out;
}

class HostilePacket : public ::testing::Test {
 public:
  // The home with BBS GOOD imported, made once and kept aside; every row
  // starts from a copy of it at the same place (its configuration names it).
  static void SetUpTestSuite() {
    char root[] = "/tmp/hp_XXXXXX";  // short: the configuration holds directories of 32 characters
    char keep[] = "/tmp/hostile_golden_XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    ASSERT_NE(mkdtemp(keep), nullptr);
    root_ = root;
    golden_ = std::string(keep) + "/home";
    home_ = root_ + "/p/home";
    fs::create_directories(home_);
    damage::Run_Pktload(home_, {"NONE.QWK"}, 60);  // writes the configuration
    Packet_Builder b;
    b.bbs_id = "GOOD";
    b.user = "JOHN DOE";
    b.conference(0, "Main").conference(1, "Second");
    Message m;
    for (int n = 1; n <= 12; ++n) {
      m.conference = static_cast<uint16_t>(n % 2);
      m.number = n;
      m.to = n % 5 == 0 ? "JOHN DOE" : "ALL";
      m.text = "Message " + std::to_string(n) + "\n";
      b.add(m);
    }
    b.extra["BLT-1"] = "a bulletin";
    const damage::Child_Run r = damage::Run_Pktload(home_, {damage::Zip(root_, "GOOD.QWK", b.files())}, 60);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(platform::write_file_atomic(home_ + "/S.TXT", kOutsideText, sizeof kOutsideText - 1), 0);
    Add_Reply();
    fs::copy(home_, golden_, fs::copy_options::recursive);
    good_messages_ = damage::Count_Mail(golden_)["GOOD"];
    ASSERT_GT(good_messages_, 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove_all(fs::path(golden_).parent_path(), ec);
  }

  // A reply of the user to GOOD, waiting in "Your replies" for REPMAKE.
  static void Add_Reply() {
    static const bool console_started = [] {
      Console_Force_Headless(true);
      Console_Start();
      return true;
    }();
    (void)console_started;
    Library_Session session(home_);
    auto m = std::make_unique<t_SK2_Msg>();
    std::memset(m.get(), 0, sizeof *m);
    SK2_SetBBS(m.get(), "GOOD");
    SK2_MsgNumber(m.get(), 1);
    SK2_SKMsgConference(m.get(), kRepliesConf);
    SK2_MsgTo(m.get(), "A SENDER", 25);
    std::strcpy(m->text, "My reply\n");
    t_Conf replies{};
    ASSERT_EQ(SK2_OpenConference("GOOD", &replies, kRepliesConfNumber), 0);
    ASSERT_EQ(SK2_AddMessageToConference(&replies, m.get()), 0);
    SK2_CloseConference(&replies);
  }

  // The scratch root as every row finds it.
  void Restore() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_, ec)) fs::remove_all(e.path(), ec);
    fs::create_directories(root_ + "/p");
    fs::copy(golden_, home_, fs::copy_options::recursive);
    fs::create_directories(root_ + "/outside");
    ASSERT_EQ(platform::write_file_atomic(root_ + "/outside/KEEP.TXT", kOutsideText, sizeof kOutsideText - 1), 0);
    ASSERT_EQ(platform::write_file_atomic(root_ + "/p/SIBLING.TXT", kOutsideText, sizeof kOutsideText - 1), 0);
  }

  static std::string Packet_Path() { return root_ + "/H.QWK"; }
  // The packet zipped from files, or written as the bytes given.
  static std::string Zipped(const std::map<std::string, std::string>& files) {
    return damage::Zip(root_, "H.QWK", files);
  }
  static std::string Raw(const std::string& bytes) {
    EXPECT_EQ(platform::write_file_atomic(Packet_Path(), bytes.data(), bytes.size()), 0);
    return Packet_Path();
  }

  static std::string root_, golden_, home_;
  static int good_messages_;
};

std::string HostilePacket::root_, HostilePacket::golden_, HostilePacket::home_;
int HostilePacket::good_messages_ = 0;

// The usual hostile packet: BBS HOST, conferences 0 and 1, two messages
// each, stored as records 2, 4, 6 and 8 of MESSAGES.DAT.
Packet_Builder Host() {
  Packet_Builder b;
  b.bbs_id = "HOST";
  b.conference(0, "Main").conference(1, "Second");
  Message m;
  for (int n = 1; n <= 4; ++n) {
    m.conference = static_cast<uint16_t>(n % 2);
    m.number = n;
    b.add(m);
  }
  return b;
}

// A packet of BBS GOOD with one message in its main conference.
Packet_Builder Good() {
  Packet_Builder b;
  b.bbs_id = "GOOD";
  b.conference(0, "Main");
  Message m;
  m.conference = 0;
  m.number = 99;
  b.add(m);
  return b;
}

// CONTROL.DAT of the usual packet with line 5 replaced.
std::map<std::string, std::string> With_Line5(const std::string& line5) {
  auto files = Host().files();
  std::string& c = files["CONTROL.DAT"];
  const size_t at = c.find("1,HOST\r\n");
  c.replace(at, 6, line5);
  return files;
}

// The usual packet with CONTROL.DAT cut after its first lines.
std::map<std::string, std::string> Control_Cut(size_t lines) {
  auto files = Host().files();
  std::string& c = files["CONTROL.DAT"];
  size_t at = 0;
  for (size_t i = 0; i < lines && at != std::string::npos; ++i) {
    at = c.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  c.resize(lines == 0 ? 0 : at);
  return files;
}

struct Row {
  std::string what;
  std::function<std::string()> packet;  // makes the packet, returns its path
  int code;                             // exit code expected
  std::string text = "";                // expected in the log or on standard error
  int host_messages = -1;               // messages of HOST stored afterwards (-1: any)
  uint64_t file_size_limit = 0;         // writes past it fail as on a full disk
  std::function<void()> after = nullptr;  // further checks
};

TEST_F(HostilePacket, EveryRowEndsCleanlyAndKeepsTheMailBase) {
  const std::string host_dir = home_ + "/HOST";
  auto nothing_outside_in_host_dir = [host_dir] {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(host_dir, ec)) {
      EXPECT_TRUE(e.is_regular_file()) << e.path();
      EXPECT_EQ(Slurp(e.path()).find(kOutsideText), std::string::npos) << e.path();
    }
  };

  std::vector<Row> rows;
  // BBS identifiers that name a path.
  for (const char* id : {"../../X", "/etc", "A/B", "..", "../p"}) {
    rows.push_back({std::string("identifier ") + id, [id] { return Zipped(With_Line5(std::string("1,") + id)); }, 4,
                    "", 0});
  }
  // Trailer names reaching beside the work directory, where the home holds
  // S.TXT: no welcome screen, news or goodbye is made of it.
  rows.push_back({"welcome, news and goodbye named ../S.TXT",
                  [] {
                    Packet_Builder b = Host();
                    b.welcome = b.news = b.goodbye = "../S.TXT";
                    return Zipped(b.files());
                  },
                  0, "", 4, 0,
                  [=] {
                    EXPECT_FALSE(fs::exists(host_dir + "/WELCOME.SK2"));
                    EXPECT_FALSE(fs::exists(host_dir + "/NEWS.SK2"));
                    nothing_outside_in_host_dir();
                  }});
  // Archive members with paths, absolute names and symbolic links (to a
  // file outside, to a directory outside, written through afterwards).
  rows.push_back({"members leaving the work directory",
                  [] {
                    std::vector<Zip_Member> members;
                    for (const auto& [name, data] : Host().files()) members.push_back({name, data});
                    const std::string keep = root_ + "/outside/KEEP.TXT";
                    members.push_back({"../EVIL.TXT", "up"});
                    members.push_back({"../../../outside/KEEP.TXT", "overwritten"});
                    members.push_back({root_ + "/outside/ABS.TXT", "absolute"});
                    members.push_back({"BLT-1", keep, 0120777});
                    members.push_back({"NEWS", keep, 0120777});
                    members.push_back({"LINK", keep, 0120777});
                    members.push_back({"LINK", "written through the link"});
                    members.push_back({"DIRLINK", root_ + "/outside", 0120777});
                    members.push_back({"DIRLINK/INNER.TXT", "inner"});
                    return Raw(testing_support::Zip_Bytes(members));
                  },
                  0, "not a regular file", 4, 0, nothing_outside_in_host_dir});
  rows.push_back({"MESSAGES.DAT a link to /dev/zero, an index a link to a file outside",
                  [] {
                    std::vector<Zip_Member> members;
                    for (const auto& [name, data] : Host().files()) {
                      if (name != "MESSAGES.DAT" && name != "000.NDX") members.push_back({name, data});
                    }
                    members.push_back({"MESSAGES.DAT", "/dev/zero", 0120777});
                    members.push_back({"000.NDX", root_ + "/outside/KEEP.TXT", 0120777});
                    return Raw(testing_support::Zip_Bytes(members));
                  },
                  1, "Unable to open the file", 0});

  // Counts and offsets.
  rows.push_back({"conference count 65535 (no conference at all)",
                  [] {
                    auto files = Host().files();
                    std::string& c = files["CONTROL.DAT"];
                    c.replace(c.find("\r\n1\r\n0\r\nMain"), 5, "\r\n65535\r\n");
                    return Zipped(files);
                  },
                  0, "", 0});
  rows.push_back({"absurd Blocks fields",
                  [] {
                    Packet_Builder b;
                    b.bbs_id = "HOST";
                    b.conference(0, "Main");
                    Message m;
                    m.conference = 0;
                    int n = 0;
                    for (const char* blocks : {"0", "1", "-5", "abc", "65536", "2"}) {
                      m.number = ++n;
                      m.blocks = blocks;
                      b.add(m);
                    }
                    m.number = ++n;
                    m.blocks = "999999";  // the last: nothing after it to read
                    b.add(m);
                    return Zipped(b.files());
                  },
                  0, "", -1});
  rows.push_back({"index entries pointing anywhere",
                  [] {
                    Packet_Builder b = Host();
                    const std::string ndx = b.index_name(0);
                    b.raw_entry(ndx, {0, 0, 0x80, 0x82, 0});        // -1
                    b.raw_entry(ndx, {0xFF, 0xFF, 0x7F, 0xFF, 0});  // about 2^127
                    b.raw_entry(ndx, {0xFF, 0xFF, 0x7F, 0xA0, 0});  // 2^32 - 1 blocks
                    b.raw_entry(ndx, {0xFF, 0xFF, 0xFF, 0x00, 0});  // plain offset past the end
                    b.raw_entry(ndx, {64, 0, 0, 0, 0});             // plain offset inside a block
                    b.entry(ndx, 1);                                // the packet's own header block
                    b.entry(ndx, 999999);                           // past the end
                    b.entry(ndx, 2);                                // message 2 again
                    auto files = b.files();
                    files[ndx] += std::string("\x01\x02\x03", 3);   // a part of an entry
                    return Zipped(files);
                  },
                  0, "", 5});
  rows.push_back({"empty index files",
                  [] {
                    auto files = Host().files();
                    files["000.NDX"] = "";
                    files["001.NDX"] = "";
                    return Zipped(files);
                  },
                  0, "", 0});

  // Cut and empty files.
  for (size_t lines = 0; lines <= 19; ++lines) {
    rows.push_back({"CONTROL.DAT cut after " + std::to_string(lines) + " lines",
                    [lines] { return Zipped(Control_Cut(lines)); }, lines < 5 ? 4 : 0, "",
                    // Conference 0's number is line 12, conference 1's line 14
                    // (a name cut off repeats the number line).
                    lines < 12 ? 0 : lines < 14 ? 2 : 4});
  }
  rows.push_back({"empty MESSAGES.DAT",
                  [] {
                    auto files = Host().files();
                    files["MESSAGES.DAT"] = "";
                    return Zipped(files);
                  },
                  0, "", 0});
  rows.push_back({"MESSAGES.DAT cut inside the third message's header",
                  [] {
                    auto files = Host().files();
                    files["MESSAGES.DAT"].resize(5 * 128 + 60);
                    return Zipped(files);
                  },
                  0, "", 2});
  rows.push_back({"MESSAGES.DAT cut inside the third message's text",
                  [] {
                    Packet_Builder b = Host();
                    Message m;
                    m.conference = 0;
                    m.number = 5;
                    m.text = std::string(1000, 't') + "\n";
                    b.add(m);
                    auto files = b.files();
                    files["MESSAGES.DAT"].resize(9 * 128 + 300);
                    return Zipped(files);
                  },
                  0, "", 4});

  // No archive at all.
  rows.push_back({"random bytes",
                  [] {
                    std::mt19937 rng(1216);
                    std::string bytes(4096, '\0');
                    for (char& c : bytes) c = static_cast<char>(rng());
                    bytes[0] = 'R';  // no archive's first byte
                    return Raw(bytes);
                  },
                  2, "", 0});
  rows.push_back({"empty file", [] { return Raw(""); }, 2, "", 0});
  rows.push_back({"a zip archive cut in half",
                  [] {
                    const std::string whole = Slurp(Zipped(Host().files()));
                    return Raw(whole.substr(0, whole.size() / 2));
                  },
                  2, "", 0});
  // More than the disk holds: the unpacker (a child, under the same limit)
  // fails, and the mail base is not touched.
  rows.push_back({"archive expanding past the room on the disk",
                  [] {
                    auto files = Host().files();
                    files["MESSAGES.DAT"] += std::string(6 << 20, ' ');
                    return Zipped(files);
                  },
                  2, "", 0, 1 << 20});

  const auto golden_areas = Areas_Totals(golden_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Restore();
    const std::string packet = row.packet();
    auto outside = Tree(root_, home_);
    outside.erase(packet);
    ASSERT_EQ(outside.size(), 4u);  // p, p/SIBLING.TXT, outside, outside/KEEP.TXT
    const damage::Child_Run r = damage::Run_Pktload(home_, {"-l", packet}, 60, row.file_size_limit);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.sanitizer()) << r.err;
    EXPECT_EQ(r.code, row.code) << r.err;
    const std::string log = Slurp(home_ + "/SKIMBT.LOG");
    if (!row.text.empty()) {
      EXPECT_TRUE(log.find(row.text) != std::string::npos || r.err.find(row.text) != std::string::npos)
          << log << r.err;
    }
    auto outside_after = Tree(root_, home_);
    outside_after.erase(packet);
    EXPECT_EQ(outside_after, outside);

    EXPECT_EQ(damage::Check(home_, "MAIL") + damage::Check(home_, "AREAS"), "");
    auto mail = damage::Count_Mail(home_);
    EXPECT_EQ(mail["GOOD"], good_messages_);
    if (row.host_messages >= 0) {
      EXPECT_EQ(mail["HOST"], row.host_messages);
    }
    // The conference records count what is stored, and the BBS records
    // count the conference records.
    const auto areas = Areas_Totals(home_);
    EXPECT_EQ(areas.count("GOOD") ? areas.at("GOOD").messages : 0, good_messages_);
    EXPECT_EQ(areas.count("GOOD") ? areas.at("GOOD").conferences : 0, golden_areas.at("GOOD").conferences);
    for (const auto& [id, totals] : areas) {
      SCOPED_TRACE(id);
      EXPECT_EQ(totals.messages, mail[id]);
      BBS_Config bbs{};
      const std::string cfg = Slurp(home_ + "/" + id + ".CFG");
      ASSERT_EQ(cfg.size(), sizeof bbs);
      std::memcpy(&bbs, cfg.data(), sizeof bbs);
      EXPECT_EQ(+bbs.nConfs, totals.conferences);
      EXPECT_EQ(+bbs.nMemberConfs, totals.members);
    }
    if (row.after) row.after();
  }
}

// A mail base the user has made read-only, in parts or whole: PKTLOAD and
// REPMAKE end with an error naming what cannot be written and change
// nothing; with the permissions back, the next import works.  Permission
// bits do not hold back root, so a root test runs the programs as an
// unprivileged user that owns the tree.
TEST_F(HostilePacket, ReadOnlyMailBaseIsLeftAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> read_only;  // relative to the home; "" the home itself
  };
  const Case cases[] = {
      {"home directory", {""}},
      {"MAIL files", {"MAIL.dat", "MAIL.idx"}},
      {"AREAS index", {"AREAS.idx"}},
      {"every file and the home", {"MAIL.dat", "MAIL.idx", "AREAS.dat", "AREAS.idx", "GOOD.CFG", "CONFIG.SK2",
                                   "BBSLIST.SK2", "SKIMBT.LOG", ""}},
  };
  const bool root = geteuid() == 0;
  constexpr int kUnprivileged = 65534;
  // The output goes beside the home, which may be read-only.
  auto run = [&](const std::string& program, const std::vector<std::string>& args) {
    testing_support::Run_Result r;
    const std::string out = root_ + "/.out", err = root_ + "/.err";
    r.code = testing_support::Wait_Child(testing_support::Start_Child(
        {testing_support::Test_Binary(program), args, home_, {{"SKIMBT", home_ + "/"}, {"SKMBT", ""}}, "", out, err,
         0, root ? kUnprivileged : -1}));
    platform::read_file(err, &r.err);
    return r;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    const std::string packet = Zipped(Good().files());
    if (root) {
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(root_, ec)) {
        ASSERT_EQ(lchown(e.path().c_str(), kUnprivileged, kUnprivileged), 0) << e.path();
      }
      ASSERT_EQ(chown(root_.c_str(), kUnprivileged, kUnprivileged), 0);
    }
    for (const auto& name : c.read_only) {
      const std::string path = name.empty() ? home_ : home_ + "/" + name;
      ASSERT_EQ(chmod(path.c_str(), name.empty() ? 0555 : 0444), 0) << path;
    }
    // The close stamps (*.CLN) only record the identity of the store files;
    // changing owners and modes above changed that identity, so a run may
    // bring them up to date without touching any mail.
    const auto mail_files = [this] {
      auto tree = Tree(home_, home_ + "/SKIMBT.LOG");
      std::erase_if(tree, [](const auto& entry) { return entry.first.ends_with(".CLN"); });
      return tree;
    };
    const auto before = mail_files();

    for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"PKTLOAD", {"-l", packet}}, {"REPMAKE", {"-l", "GOOD"}}}) {
      SCOPED_TRACE(program);
      const testing_support::Run_Result r = run(program, args);
      if (r.code == testing_support::kCannotSwitchUser || r.code == 127) {
        GTEST_SKIP() << "the programs cannot be run as an unprivileged user here (exit " << r.code
                     << "), and permission bits do not hold back root";
      }
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
      EXPECT_EQ(mail_files(), before);
      EXPECT_TRUE(fs::exists(packet));
      EXPECT_FALSE(fs::exists(home_ + "/GOOD.REP"));
    }

    chmod(home_.c_str(), 0755);
    for (const auto& name : c.read_only) {
      if (!name.empty()) chmod((home_ + "/" + name).c_str(), 0644);
    }
    const damage::Child_Run r = damage::Run_Pktload(home_, {"-l", packet}, 60);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(damage::Check(home_, "MAIL") + damage::Check(home_, "AREAS"), "");
    EXPECT_EQ(damage::Count_Mail(home_)["GOOD"], good_messages_ + 1);
  }
}

// A configured work directory that is not there: one whose parent exists is
// made; one that cannot be made ends the run with an error naming it, and
// nothing is written anywhere else.  Both programs, on the same home: an
// import for GOOD, then the export of its reply.
TEST_F(HostilePacket, MissingWorkDirectory) {
  struct Case {
    const char* what;
    std::string work;  // relative to the home, ending with '/'
    int pktload, repmake;
  };
  const Case cases[] = {
      {"WORK removed", "WORK/", 0, 0},
      {"under a directory that is not there", "NO/SUCH/", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    fs::remove_all(home_ + "/WORK");
    std::string data = Slurp(home_ + "/CONFIG.SK2");
    ASSERT_EQ(data.size(), sizeof(Reader_Vars));
    Reader_Vars rv;
    std::memcpy(&rv, data.data(), sizeof rv);
    ASSERT_TRUE(config::set_text(rv.Work_Directory, home_ + "/" + c.work));
    ASSERT_EQ(Write_ReaderConfig(rv), 0);
    const std::string packet = Zipped(Good().files());
    auto outside = Tree(root_, home_);
    outside.erase(packet);

    const damage::Child_Run imported = damage::Run_Pktload(home_, {"-l", packet}, 60);
    EXPECT_FALSE(imported.sanitizer()) << imported.err;
    EXPECT_EQ(imported.code, c.pktload) << imported.err;
    fs::remove_all(home_ + "/WORK");  // made by the import: missing again for the export
    const testing_support::Run_Result exported = testing_support::Run_Program("REPMAKE", home_, {"-l", "GOOD"});
    EXPECT_EQ(exported.code, c.repmake) << exported.err;
    EXPECT_EQ(fs::exists(home_ + "/GOOD.REP"), c.repmake == 0);
    if (c.pktload != 0) {
      const std::string log = Slurp(home_ + "/SKIMBT.LOG");
      EXPECT_NE(log.find(home_ + "/" + c.work), std::string::npos) << log;
      EXPECT_NE(exported.err.find(home_ + "/" + c.work), std::string::npos) << exported.err;
      EXPECT_EQ(damage::Count_Mail(home_)["GOOD"], good_messages_);
    } else {
      EXPECT_TRUE(fs::is_directory(home_ + "/" + c.work));
      EXPECT_EQ(damage::Count_Mail(home_)["GOOD"], good_messages_ + 1);
    }
    EXPECT_FALSE(fs::exists(home_ + "/NO"));
    EXPECT_EQ(damage::Check(home_, "MAIL") + damage::Check(home_, "AREAS"), "");
    auto outside_after = Tree(root_, home_);
    outside_after.erase(packet);
    EXPECT_EQ(outside_after, outside);
  }
}

}  // namespace
