// REPMAKE run as a child program on a mail base written through the
// library: the reply packet it builds, unpacked and read with the shared
// reply-file reader; the marks it leaves; an existing packet taken over or
// replaced; a failing packer; the command file; the exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/control_name.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/maintenance.h"
#include "mailbase/message_fields.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/process.h"
#include "qwk/reply_reader.h"
#include "store/check.h"
#include "support/pktload_run.h"
#include "ui/console.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Run_Result;

// One reply as the test files it.
enum Reply_Flag : unsigned { kPrivate = 1, kRead = 2, kExported = 4, kDeleted = 8, kReceipt = 16 };
// The constructor lets the tables below leave out flags and destination, which most replies do not
// need. Flags are Reply_Flag bits joined with |.
struct Reply_Setup {
  Reply_Setup(int32_t n, uint16_t c, std::string t, std::string s, std::string x, unsigned f = 0,
             std::string d = "")
      : number(n), conference(c), to(std::move(t)), subject(std::move(s)), text(std::move(x)), flags(f),
        destination(std::move(d)) {}
  // Number of the reply in the mail base, by which Marks finds it again. It does not appear in the
  // packet, where MsgNumber holds the conference.
  int32_t number;
  // The conference on the BBS the reply is meant for. The reply itself is stored in the replies
  // conference, whatever stands here.
  uint16_t conference;
  std::string to;
  std::string subject;
  std::string text;
  unsigned flags;
  std::string destination;
};

// A conference to create. The network decides on NE: prefixes and routing lines, and the name is
// cut to 20 characters.
struct Conf_Setup {
  uint16_t number;
  const char* name;
  uint16_t network;
};

// The marks of one stored reply.
struct Stored {
  // Date and time are the raw stored words, compared without decoding. An export sets the flag and
  // writes the date of the run into both date and date_rcvd; on a reply not yet sent, date_rcvd is
  // 0.
  bool exported;
  uint16_t date, time, date_rcvd;
};

// Gives each test a home directory of its own. The mail base is written in this process and
// closed, then the program runs as a child on the same files, and the results are read back from
// disk. Var reaches the child through CONFIG.SK2 alone, so a setting has to be in Var before the
// configuration is written.
class Repmake : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static is initialized once per process, so the console is started by the first test and
    // not again. Headless mode must be forced before the start.
    static const bool console_started = [] {
      Console_Force_Headless(true);
      Console_Start();
      return true;
    }();
    (void)console_started;
    char tmpl[] = "/tmp/repmake_XXXXXX";
    // mkdtemp writes the final name into its argument, hence a char array rather than a string
    // literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // home_ ends in a slash, so file names are appended to it directly; where a plain directory
    // name is wanted the slash is cut off.
    home_ = std::string(tmpl) + "/";
    ASSERT_EQ(platform::current_directory(&old_cwd_), 0);
    ASSERT_EQ(platform::change_directory(home_), 0);
    // Var is global and some tests change its packer, so every test starts from a fresh one.
    Var = Reader_Vars{};
    ASSERT_TRUE(Cheat_Config(Var));
    Var.set_LogFile(true);
    Var.StatusDelay = 1;
    SK2_errno = 0;
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted. The error code form of remove_all
    // keeps a failed removal from throwing.
    platform::change_directory(old_cwd_);
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // A program of the build run in home.
  Run_Result Run(const char* program, const std::vector<std::string>& args, const std::string& keys = "") {
    return testing_support::Run_Program(program, home_.substr(0, home_.size() - 1), args, keys);
  }

  void Open_Mailbase() {
    ASSERT_EQ(SK2_Init(), 0);
    ASSERT_EQ(SK2_OpenMailbase(), 0);
  }
  // Closes the mail base; writes CONFIG.SK2 (from Var) and the BBS list.
  void Close_Mailbase() {
    SK2_Exit();
    MB_FreeBBSList();
  }

  // A QWK BBS packed with ZIP, its conferences and its replies.
  void Make_Bbs(const char* id, const std::vector<Conf_Setup>& confs, const std::vector<Reply_Setup>& replies) {
    Open_Mailbase();
    BBS_Config cfg{};
    std::strcpy(cfg.BBS_ID, id);
    std::strcpy(cfg.BBS_Name, "Test BBS");
    std::strcpy(cfg.UserName, "JOHN DOE");
    // Packet 2 is the type REPMAKE accepts; UsageAndExitCodes makes a BBS with 4 to see it
    // refused. Compression_Pgm 4 makes REPMAKE pack with the command in Var.Zip.
    cfg.Packet = 2;
    cfg.Compression_Pgm = 4;
    cfg.Name_Length = 25;
    cfg.Subj_Length = 25;
    ASSERT_EQ(SK2_MakeBBS(&cfg), 0);
    for (const auto& c : confs) {
      char name[21] = {};
      // Copies at most 20 characters into 21 zeroed ones, so the name stays terminated however
      // long it is.
      std::strncpy(name, c.name, 20);
      ASSERT_EQ(SK2_AddConference(&cfg, 1, name, c.number, 0), 0);
      // The network is not among the arguments of SK2_AddConference, so the new conference is
      // fetched by number, changed and put back.
      ASSERT_EQ(SK2_GetConference(id, &conf_, 0, c.number, "", 0, kConfIdxNumber, kConfEqual), 0);
      SK2_SetNetwork(&conf_, c.network);
      ASSERT_EQ(SK2_PutConference(&conf_), 0);
    }
    ASSERT_EQ(SK2_CloseBBS(&cfg), 0);
    // Add_Replies opens the mail base itself, so it is closed here first. This happens even with
    // no replies, and writes the configuration the child will read.
    Close_Mailbase();
    Add_Replies(id, replies);
  }

  // Can be called again on a BBS that already has replies, as the test of existing packets does
  // between two exports.
  void Add_Replies(const char* id, const std::vector<Reply_Setup>& replies) {
    Open_Mailbase();
    for (const auto& r : replies) {
      t_SK2_Msg& m = *msg_;
      // msg_ is reused for every reply and later by Marks, so it is cleared to keep the flags and
      // text of the last one out of this one.
      std::memset(&m, 0, sizeof m);
      SK2_SetBBS(&m, id);
      // This call files the message among the replies, and the next one records the BBS conference
      // it is addressed to. Swapping the two numbers would store the reply where neither REPMAKE
      // nor Marks looks for it.
      SK2_SKMsgConference(&m, kRepliesConf);
      SK2_MsgConference(&m, r.conference);
      SK2_MsgNumber(&m, r.number);
      SK2_MsgTo(&m, r.to.c_str(), 45);
      SK2_MsgFrom(&m, "JOHN DOE", 45);
      SK2_MsgSubject(&m, r.subject.c_str(), 50);
      // A fixed date, later expected in the packet as 03-04-26. It differs from the date of the
      // run, which the export stamps on the stored reply.
      SK2_MsgDate(&m, 2026, 3, 4);
      SK2_MsgTime(&m, 10, 30, 0);
      SK2_MsgPrivate(&m, (r.flags & kPrivate) != 0);
      SK2_MsgRead(&m, (r.flags & kRead) != 0);
      m.set_Rdr_Exported((r.flags & kExported) != 0);
      m.set_Rdr_Delete((r.flags & kDeleted) != 0);
      m.set_Rdr_RtnRcpt((r.flags & kReceipt) != 0);
      SK2_SetDestination(&m, r.destination.c_str());
      std::strcpy(m.text, r.text.c_str());
      ASSERT_EQ(SK2_OpenConference(id, &conf_, kRepliesConfNumber), 0);
      ASSERT_EQ(SK2_AddMessageToConference(&conf_, &m), 0) << r.number;
      SK2_CloseConference(&conf_);
    }
    Close_Mailbase();
  }

  // The marks of every reply, by number.
  std::map<int32_t, Stored> Marks(const char* id) {
    std::map<int32_t, Stored> out;
    Open_Mailbase();
    t_SK2_Msg* m = msg_.get();
    SK2_NewMsg(m);
    // kMsgFrom with 0 positions on the lowest number and kMsgNext steps on from there. Any result
    // other than 0 ends the walk.
    for (int r = SK2_ReadHeader(id, m, kMsgFrom, 0, kRepliesConf, kMsgIdxNumber); r == 0;
         r = SK2_ReadHeader(id, m, kMsgNext, 0, kRepliesConf, kMsgIdxNumber)) {
      out[int32_t{m->Msg_nbr}] = {m->Rdr_Exported(), m->date, m->time, m->date_rcvd};
    }
    Close_Mailbase();
    return out;
  }

  // Reads the BBS file straight from disk, so it sees what the child has saved and not a copy held
  // by the library. A file of unexpected size leaves the result all zero.
  BBS_Config Bbs(const char* id) {
    BBS_Config cfg{};
    std::string data;
    EXPECT_EQ(platform::read_file(home_ + id + ".CFG", &data), 0);
    if (data.size() == sizeof cfg) std::memcpy(&cfg, data.data(), sizeof cfg);
    return cfg;
  }

  // The reply file inside a reply packet.
  qwk::Reply_File Packet_Contents(const std::string& packet, const std::string& member) {
    qwk::Reply_File file;
    const std::string out = home_ + "unpacked";
    // Removed before and after use, so a reply file left by an earlier unpacking cannot pass for
    // the contents of this packet.
    fs::remove_all(out);
    platform::ChildExit end;
    // The return value tells whether unzip could be run, end.code how unzip itself ended; both
    // must be 0. With -o it overwrites without asking, so it cannot wait for an answer.
    EXPECT_EQ(platform::run_child({"unzip", "-qq", "-o", packet, "-d", out}, &end), 0);
    EXPECT_EQ(end.code, 0);
    std::string bytes, error;
    EXPECT_EQ(platform::read_file(out + "/" + member, &bytes), 0) << member;
    EXPECT_TRUE(qwk::Read_Reply_File(bytes, &file, &error)) << error;
    fs::remove_all(out);
    return file;
  }

  std::string Log() {
    std::string log;
    platform::read_file(home_ + "SKIMBT.LOG", &log);
    return log;
  }
  int Write_File(const std::string& name, const std::string& text) {
    return platform::write_file_atomic(home_ + name, text.data(), text.size());
  }
  // This form of is_empty throws when the path is missing, so WORK must exist after the run as
  // well as be empty.
  bool Work_Empty() { return fs::is_empty(home_ + "WORK"); }

  std::string home_;
  std::string old_cwd_;
  t_Conf conf_{};
  std::unique_ptr<t_SK2_Msg> msg_ = std::make_unique<t_SK2_Msg>();
};

const std::string kSubject40 = "A subject of exactly forty characters!!!";

// Returns the first message with this subject, or nullptr. The subject is the one in the header,
// with prefix and cut to 25 characters. The pointer leads into f, so f must outlive it.
const qwk::Reply_Message* Find(const qwk::Reply_File& f, const std::string& subject) {
  for (const auto& m : f.messages)
    if (m.subject() == subject) return &m;
  return nullptr;
}

// Takes one packet through all its stages: which replies go in, how each looks, the order of
// replies and commands, the marks and BBS dates afterwards, and a second run that must change
// nothing.
TEST_F(Repmake, ExportsRepliesAndCommandsThenNothingMore) {
  Make_Bbs("TEST", {{5, "General", 0}, {300, "Trading", 0}, {7, "Echo QNET", 2}, {9, "Relay", 10}},
           {
               {1, 5, "SYSOP", "Hello", "First line\nSecond\n"},
               {2, 300, "ALL", "Empty", "", kPrivate | kRead},
               {3, 5, "SYSOP", kSubject40, "Long subject\n"},
               {4, 5, "SYSOP", "Sent before", "x\n", kExported},
               {5, 5, "SYSOP", "Deleted", "x\n", kDeleted},
               {6, 7, "BOB", "Local", "only here\n"},
               {7, 7, "BOB", "Receipt", "tell me\n", kReceipt},
               {8, 9, "CAROL", "Routed", "to the hub\n", 0, "HUB"},
           });
  // Commands are sent as messages to this control name, so QMAIL is expected as their addressee.
  ASSERT_EQ(MB_WriteControlName("TEST", "QMAIL"), 0);
  ASSERT_EQ(Write_File("TEST.CMD", "ADD 12\r\nDROP 7\r\nRESET 3 1500\r\nadd 4\r\n"), 0);
  const uint16_t before = Bbs("TEST").LastExportDate;

  Run_Result r = Run("REPMAKE", {"TEST"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string packet = home_ + "TEST.REP";
  ASSERT_TRUE(fs::exists(packet)) << r.err;
  qwk::Reply_File f = Packet_Contents(packet, "TEST.MSG");
  EXPECT_EQ(f.block0, qwk::Reply_Header_Block("TEST"));
  // Eight replies less the one already exported and the deleted one make 6. The command file has
  // four lines, of which "add 4" in small letters yields no message, leaving 3.
  ASSERT_EQ(f.messages.size(), 6u + 3u);

  struct Expect {
    const char* subject;  // as in the header
    unsigned conference;
    const char* to;
    char status;
    std::string text;
  };
  const std::string e3(1, static_cast<char>(qwk::kLineEnd));
  // Replies are public and unread, hence '-', except the second, which is private and read. For
  // RESET 3 1500 the 3 becomes the conference and drops out of the subject, while the text keeps
  // the whole line.
  const Expect expected[] = {
      {"Hello", 5, "SYSOP", '-', "First line\nSecond\n"},
      {"Empty", 300, "ALL", '+', ""},
      {"A subject of exactly fort", 5, "SYSOP", '-', "Subject: " + kSubject40 + "\n\nLong subject\n"},
      {"NE:Local", 7, "BOB", '-', "only here\n"},
      {"RRR:Receipt", 7, "BOB", '-', "tell me\n"},
      {"Routed", 9, "CAROL", '-', "->HUB\nto the hub\n"},
      {"ADD", 12, "QMAIL", '-', "ADD 12"},
      {"DROP", 7, "QMAIL", '-', "DROP 7"},
      {"RESET 1500", 3, "QMAIL", '-', "RESET 3 1500"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.subject);
    const qwk::Reply_Message* m = Find(f, e.subject);
    // ASSERT, not EXPECT, because the lines below follow the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->conference(), e.conference);
    // MsgNumber of a reply carries the conference number, as for every message the converter
    // makes.
    EXPECT_EQ(qwk::Field_Number(m->header.MsgNumber, 7), static_cast<long>(e.conference));
    EXPECT_EQ(m->to(), e.to);
    EXPECT_EQ(m->status()[0], e.status);
    EXPECT_EQ(m->text(), e.text);
    EXPECT_GE(m->blocks_field(), 2);
    EXPECT_EQ(m->header.Read, qwk::kActive);
  }
  EXPECT_EQ(Find(f, "Hello")->from(), "JOHN DOE");
  EXPECT_EQ(Find(f, "Empty")->blocks_field(), 2);  // one block of blanks
  EXPECT_EQ(Find(f, "Empty")->blocks, std::string(128, ' '));
  EXPECT_EQ(std::string(Find(f, "RRR:Receipt")->header.Subj, 25), "RRR:Receipt              ");
  // The packet shows when the reply was written, although the export overwrites the stored date
  // with its own.
  EXPECT_EQ(std::string(Find(f, "Hello")->header.Date, 8), "03-04-26");
  // The commands come after the replies.
  EXPECT_EQ(f.messages[6].subject(), "ADD");

  // Every exported reply carries the stamp; the skipped ones are as they were.
  std::map<int32_t, Stored> marks = Marks("TEST");
  // All replies of a run get one and the same stamp, so the first serves as the measure for the
  // others and for the last export date of the BBS.
  const Stored stamp = marks[1];
  for (int32_t n : {1, 2, 3, 6, 7, 8}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(marks[n].exported);
    EXPECT_EQ(marks[n].date, stamp.date);
    EXPECT_EQ(marks[n].time, stamp.time);
    EXPECT_EQ(marks[n].date_rcvd, stamp.date);
  }
  // Without this check, the equalities above would also hold if no stamp had been written and
  // every date were 0.
  EXPECT_NE(stamp.date, 0);
  EXPECT_FALSE(marks[5].exported);
  // The unary plus gives the macro a plain integer copy rather than a reference to the field
  // inside the struct.
  EXPECT_EQ(+Bbs("TEST").LastExportDate, stamp.date);
  EXPECT_EQ(+Bbs("TEST").LastExportTime, stamp.time);
  EXPECT_NE(before, stamp.date);
  EXPECT_FALSE(fs::exists(home_ + "TEST.CMD"));
  EXPECT_TRUE(Work_Empty());

  // The headless run tells what it did.
  EXPECT_NE(r.err.find("Reply #1 in conference 5 (General) to SYSOP: Hello"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("6 replies and 3 commands exported into " + packet), std::string::npos) << r.err;
  EXPECT_NE(Log().find(" Exporting message #8 to CAROL in Relay\n"), std::string::npos) << Log();

  // A second run has nothing to send and leaves the packet alone.
  std::string packet_bytes;
  // Both contents and time are kept, since a packet rebuilt with the same bytes would still count
  // as touched.
  ASSERT_EQ(platform::read_file(packet, &packet_bytes), 0);
  const auto packet_time = fs::last_write_time(packet);
  r = Run("REPMAKE", {"-l", "TEST"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Nothing to export for TEST"), std::string::npos) << r.err;
  // The question about an existing packet must not come up when there is nothing to put into a new
  // one.
  EXPECT_EQ(r.err.find("QUESTION"), std::string::npos) << r.err;
  std::string again;
  ASSERT_EQ(platform::read_file(packet, &again), 0);
  EXPECT_EQ(again, packet_bytes);
  EXPECT_EQ(fs::last_write_time(packet), packet_time);
  EXPECT_NE(Log().find(" There were no replies to export\n"), std::string::npos);
}

// The one reply has been sent before, and the command file holds a word in small letters, an empty
// line and ADD without a number. None of them gives a message, so no packet is made and the last
// export date stays 0.
TEST_F(Repmake, NothingToExport) {
  Make_Bbs("EMPTY", {}, {{1, 5, "SYSOP", "Old", "x\n", kExported}});
  ASSERT_EQ(Write_File("EMPTY.CMD", "add 1\r\n\r\nADD\r\n"), 0);
  Run_Result r = Run("REPMAKE", {"EMPTY"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(home_ + "EMPTY.REP"));
  EXPECT_NE(r.err.find("Nothing to export for EMPTY"), std::string::npos) << r.err;
  EXPECT_NE(Log().find(" There were no replies to export\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ + "EMPTY.CMD"));  // nothing in it could be sent
  EXPECT_EQ(+Bbs("EMPTY").LastExportDate, 0);
  EXPECT_TRUE(Work_Empty());
}

// The identifier is raised to capitals before use, so the packet, the reply file in it and the
// leading block all say LOWER.
TEST_F(Repmake, LowerCaseIdentifier) {
  Make_Bbs("LOWER", {{5, "General", 0}}, {{1, 5, "SYSOP", "Hi", "x\n"}});
  Run_Result r = Run("REPMAKE", {"lower"});
  ASSERT_EQ(r.code, 0) << r.err;
  qwk::Reply_File f = Packet_Contents(home_ + "LOWER.REP", "LOWER.MSG");
  EXPECT_EQ(f.bbs_id, "LOWER");
  EXPECT_EQ(f.messages.size(), 1u);
}

// First is exported in an earlier run and is marked, so a second run would not send it by itself.
// If it shows up in the new packet, it was carried over from the old reply file.
TEST_F(Repmake, ExistingPacketExtendedOrReplaced) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    // Compared in order: replies carried over stand before the new ones.
    std::vector<std::string> subjects;  // in the new packet
  };
  const Case cases[] = {
      {"-d appends to the old reply file", {"-d", "TEST"}, "", {"First", "Second"}},
      {"yes to question 122 starts afresh", {"TEST"}, "Y", {"Second"}},
      {"no to question 122 appends", {"TEST"}, "N", {"First", "Second"}},
      {"no answer keeps the old replies", {"TEST"}, "", {"First", "Second"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_);
    fs::create_directory(home_);
    // The directory the process stood in has just been deleted, so it must enter the new one
    // before the mail base is opened again.
    ASSERT_EQ(platform::change_directory(home_), 0);
    Make_Bbs("TEST", {{5, "General", 0}}, {{1, 5, "SYSOP", "First", "one\n"}});
    ASSERT_EQ(Run("REPMAKE", {"TEST"}).code, 0);
    Add_Replies("TEST", {{2, 5, "SYSOP", "Second", "two\n"}});
    Run_Result r = Run("REPMAKE", c.args, c.keys);
    ASSERT_EQ(r.code, 0) << r.err;
    // With -d the old replies are kept without asking; each other case must show the question,
    // even when no key answers it.
    EXPECT_EQ(r.err.find("QUESTION") != std::string::npos, c.args[0] != "-d") << r.err;
    qwk::Reply_File f = Packet_Contents(home_ + "TEST.REP", "TEST.MSG");
    EXPECT_EQ(f.bbs_id, "TEST");
    std::vector<std::string> subjects;
    for (const auto& m : f.messages) subjects.push_back(m.subject());
    EXPECT_EQ(subjects, c.subjects);  // one header block, never a second
    EXPECT_TRUE(Work_Empty());
  }
}

// A packer that fails must leave everything as before: replies unmarked, dates at 0, and the
// command file still there for the next run.
TEST_F(Repmake, FailingPackerLeavesRepliesUnsent) {
  Var.Zip[0] = '\0';
  // The command false does nothing and reports failure. It has to be set before Make_Bbs, which
  // writes Var to the configuration when it closes the mail base.
  std::strcpy(Var.Zip, "false");
  Make_Bbs("TEST", {{5, "General", 0}}, {{1, 5, "SYSOP", "Hi", "x\n"}, {2, 5, "SYSOP", "Sent", "x\n", kExported}});
  ASSERT_EQ(Write_File("TEST.CMD", "ADD 12\n"), 0);
  const std::map<int32_t, Stored> before = Marks("TEST");

  Run_Result r = Run("REPMAKE", {"TEST"});
  // A failed packer does not change the exit code; the message on standard error and the absent
  // packet are the signs of it.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(home_ + "TEST.REP"));
  EXPECT_NE(r.err.find("No reply packet was made for TEST"), std::string::npos) << r.err;
  std::map<int32_t, Stored> after = Marks("TEST");
  EXPECT_FALSE(after[1].exported);
  EXPECT_EQ(after[1].date_rcvd, 0);
  EXPECT_TRUE(after[2].exported);  // exported by an earlier run: left alone
  EXPECT_EQ(after[2].date, before.at(2).date);
  EXPECT_EQ(+Bbs("TEST").LastExportDate, 0);
  EXPECT_TRUE(fs::exists(home_ + "TEST.CMD"));
  EXPECT_TRUE(Work_Empty());

  // With a working packer the next run sends them.
  std::strcpy(Var.Zip, "!zip -jq");
  // Var was changed in this process, and the child sees the new packer only once it is written to
  // the file.
  ASSERT_EQ(Write_ReaderConfig(Var), 0);
  r = Run("REPMAKE", {"TEST"});
  ASSERT_EQ(r.code, 0) << r.err;
  qwk::Reply_File f = Packet_Contents(home_ + "TEST.REP", "TEST.MSG");
  // The unsent reply and the ADD command. The reply marked by an earlier run stays out.
  ASSERT_EQ(f.messages.size(), 2u);
  EXPECT_EQ(f.messages[0].subject(), "Hi");
  EXPECT_EQ(f.messages[1].subject(), "ADD");
  EXPECT_FALSE(fs::exists(home_ + "TEST.CMD"));
}

// REPMAKE killed (SIGKILL) at points of its run, or its packer killed: no
// reply is marked exported unless a reply packet holding it is in place, no
// half-made packet stands under the packet's name, and the next run, with a
// working packer, exports every reply and leaves a sound mail base.  The
// packer stand-ins are scripts; a packer's parent is REPMAKE itself.
TEST_F(Repmake, KilledExportLeavesTheRepliesForTheNextRun) {
  struct Case {
    const char* what;
    const char* packer;  // script body; $1 is the archive, the rest its files
    bool pipe;           // the reply file is a pipe: REPMAKE is killed while writing it
    int code;            // REPMAKE's exit code
  };
  // 128 + SIGKILL is the code reported for a child ended by that signal. Two scripts write the
  // beginning of an archive and stop, to show that such a piece never gets the packet's name. The
  // sleep keeps the packer alive while its parent is killed. When the packer alone dies, REPMAKE
  // goes on and ends with 0.
  const Case cases[] = {
      {"killed while writing the replies", "exec zip -jq \"$@\"", true, 128 + SIGKILL},
      {"killed while packing", "printf 'PK\\003\\004partial' > \"$1\"\nkill -KILL $PPID\nsleep 5", false,
       128 + SIGKILL},
      {"killed once the packer is done", "zip -jq \"$@\" && kill -KILL $PPID\nsleep 5", false, 128 + SIGKILL},
      {"packer killed", "printf 'PK\\003\\004partial' > \"$1\"\nkill -KILL $$", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_);
    fs::create_directory(home_);
    ASSERT_EQ(platform::change_directory(home_), 0);
    const std::string packer = home_ + "packer.sh";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before anything runs it.
    std::ofstream(packer) << "#!/bin/sh\n" << c.packer << "\n";
    fs::permissions(packer, fs::perms::owner_all);
    // The previous case ended with a working packer in Var, so the settings are built anew.
    Var = Reader_Vars{};
    ASSERT_TRUE(Cheat_Config(Var));
    Var.set_LogFile(true);
    std::strcpy(Var.Zip, packer.c_str());
    // The second reply takes 94 text blocks plus its header, 95 * 128 = 12160 bytes, far more than
    // the 4096 asked for the pipe below. The third is already exported and must stay out of the
    // final packet.
    Make_Bbs("TEST", {{5, "General", 0}},
             {{1, 5, "SYSOP", "Short", "x\n"}, {2, 5, "SYSOP", "Long", std::string(12000, 'y')},
              {3, 5, "SYSOP", "Sent", "x\n", kExported}});

    Run_Result r;
    if (c.pipe) {
      fs::create_directory(home_ + "WORK");
      const std::string pipe = home_ + "WORK/TEST.MSG";
      // The pipe is put where REPMAKE will open its reply file, so WORK has to be made beforehand.
      ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
      const std::string home = home_.substr(0, home_.size() - 1);
      // Started without waiting for its end, as the test must read from the pipe while the program
      // writes.
      const pid_t pid = testing_support::Start_Program("REPMAKE", home, {"TEST"}, "", 0);
      ASSERT_GT(pid, 0);
      // The header block and the short reply are taken, then REPMAKE is
      // killed while it waits to write the long one.  The pipe is read
      // without blocking, so a REPMAKE that ends or never opens it cannot
      // hold up the test.
      int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      fcntl(fd, F_SETPIPE_SZ, 4096);
      std::string got;
      char buf[128];
      siginfo_t info{};
      // 3 * 128 bytes are the leading block and the header and single text block of the short
      // reply.
      while (got.size() < 3 * 128) {
        // Never asks for more than is still missing, so the bytes of the long reply stay in the
        // pipe and keep it filled.
        ssize_t n = read(fd, buf, std::min<size_t>(sizeof buf, 3 * 128 - got.size()));
        if (n > 0) {
          got.append(buf, static_cast<size_t>(n));
          continue;
        }
        // With WNOHANG, waitid also returns 0 when the child is still running, and a si_pid of 0
        // tells that case apart. WNOWAIT leaves the ended child in place, so that Finish_Pktload
        // can still collect its exit code.
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      EXPECT_EQ(got.size(), 3u * 128);
      // Killed before the pipe is closed. In the other order the program would see a failed write
      // and could undo its work itself, which is the subject of the next test.
      kill(pid, SIGKILL);
      close(fd);
      r = testing_support::Finish_Pktload(home, pid);
      // The next run needs an ordinary file under this name; a pipe left here would have no
      // reader.
      fs::remove(pipe);
    } else {
      r = Run("REPMAKE", {"TEST"});
    }
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_FALSE(fs::exists(home_ + "TEST.REP"));
    std::map<int32_t, Stored> marks = Marks("TEST");
    // In the first case this reply had already gone out whole, yet it counts as unsent because no
    // packet is in place.
    EXPECT_FALSE(marks[1].exported);
    EXPECT_FALSE(marks[2].exported);
    EXPECT_TRUE(marks[3].exported);
    EXPECT_EQ(+Bbs("TEST").LastExportDate, 0);

    // The next run, with a working packer, sends both.
    std::strcpy(Var.Zip, "!zip -jq");
    ASSERT_EQ(Write_ReaderConfig(Var), 0);
    r = Run("REPMAKE", {"TEST"});
    ASSERT_EQ(r.code, 0) << r.err;
    qwk::Reply_File f = Packet_Contents(home_ + "TEST.REP", "TEST.MSG");
    std::vector<std::string> subjects;
    for (const auto& m : f.messages) subjects.push_back(m.subject());
    // Both in their stored order, and each once.
    EXPECT_EQ(subjects, (std::vector<std::string>{"Short", "Long"}));
    marks = Marks("TEST");
    EXPECT_TRUE(marks[1].exported && marks[2].exported);
    EXPECT_NE(+Bbs("TEST").LastExportDate, 0);
    for (const char* base : {"MAIL", "AREAS"}) {
      const kb::CheckReport report = kb::check_files(home_ + base);
      EXPECT_TRUE(report.ok()) << base << "\n" << report.text();
    }
    // Takes every entry whose name without extension is TEST. A set is used because a directory is
    // listed in no fixed order.
    std::set<std::string> bbs_files;  // nothing half-made is left beside the packet
    for (const auto& e : fs::directory_iterator(home_)) {
      if (e.path().stem() == "TEST") bbs_files.insert(e.path().filename());
    }
    EXPECT_EQ(bbs_files, (std::set<std::string>{"TEST", "TEST.CFG", "TEST.REP"}));
    EXPECT_TRUE(Work_Empty());
  }
}

// The reply file is a pipe whose reader takes the header block and the first
// reply and then goes away: the second reply cannot be written.
TEST_F(Repmake, FailedWriteTakesTheMarksBack) {
  // Here REPMAKE survives the failure and has to take its own marks back, unlike in the test
  // before, where it is killed. The first reply fits and is written; the second, of 12000
  // characters, meets a pipe without a reader.
  Make_Bbs("TEST", {{5, "General", 0}},
           {{1, 5, "SYSOP", "Fits", "x\n"}, {2, 5, "SYSOP", "Too big", std::string(12000, 'y')}});
  ASSERT_EQ(Write_File("TEST.CMD", "ADD 12\n"), 0);
  fs::create_directory(home_ + "WORK");
  const std::string pipe = home_ + "WORK/TEST.MSG";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string got;
  // Opening the pipe for reading waits until a writer opens it, so this needs a thread of its own.
  // It fills got, which the test must not touch before the join.
  std::thread reader([&] {
    int fd = open(pipe.c_str(), O_RDONLY);
    if (fd < 0) return;
    fcntl(fd, F_SETPIPE_SZ, 4096);
    char buf[128];
    while (got.size() < 3 * 128) {
      ssize_t n = read(fd, buf, std::min<size_t>(sizeof buf, 3 * 128 - got.size()));
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    // Closing the last reading end makes further writes to the pipe fail.
    close(fd);
  });
  Run_Result r = Run("REPMAKE", {"TEST"});
  // Releases a thread still waiting in open: it gets a writer, then an end of file at once, and
  // leaves its loop. If no reader is waiting, this open fails immediately because of O_NONBLOCK.
  // It must come before the join, which could otherwise wait for good.
  int unblock = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // in case REPMAKE never opened it
  if (unblock >= 0) close(unblock);
  reader.join();

  // An exit code of 0 also shows that the broken pipe did not end the program by a signal.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Disk full or write error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No reply packet was made for TEST"), std::string::npos) << r.err;
  ASSERT_EQ(got.size(), 3u * 128);
  EXPECT_EQ(got.substr(0, 128), qwk::Reply_Header_Block("TEST"));
  EXPECT_FALSE(fs::exists(home_ + "TEST.REP"));
  std::map<int32_t, Stored> marks = Marks("TEST");
  EXPECT_FALSE(marks[1].exported);  // written, marked, and taken back
  EXPECT_EQ(marks[1].date_rcvd, 0);
  EXPECT_FALSE(marks[2].exported);
  EXPECT_EQ(+Bbs("TEST").LastExportDate, 0);
  // The commands were not sent either, so their file has to remain for the next run.
  EXPECT_TRUE(fs::exists(home_ + "TEST.CMD"));
}

// Faulty command lines print the usage text on standard output and end with 1, while other
// outcomes leave standard output empty and explain themselves on standard error.
TEST_F(Repmake, UsageAndExitCodes) {
  Make_Bbs("TEST", {}, {});
  Make_Bbs("BAD", {}, {{1, 5, "SYSOP", "Hi", "x\n"}});
  ASSERT_EQ(Write_File("BAD.REP", "not an archive"), 0);  // taken over, cannot be unpacked
  Open_Mailbase();
  BBS_Config other{};
  std::strcpy(other.BBS_ID, "OTHER");
  // Any type other than the 2 of Make_Bbs would do for a BBS that is not QWK; this one is refused
  // with a message but exit code 0.
  other.Packet = 4;
  ASSERT_EQ(SK2_MakeBBS(&other), 0);
  Close_Mailbase();

  const std::string usage =
      "Usage: REPMAKE [-options] bbs_identifier\n"
      "       options: -b .. Use BIOS video writes\n"
      "       options: -d .. Delete the existing reply packet if found\n"
      "       options: -m .. Map colors to monochrome\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    bool usage;
    const char* err;  // expected on standard error
  };
  // TOOLONGID has nine characters, and names with a slash inside are turned down as well, before
  // any BBS is looked up. A leading slash, in contrast, starts options just like a hyphen, and
  // letters can be joined: /dm is -d and -m. The identifier may be in small letters.
  const Case cases[] = {
      {{}, 1, true, ""},
      {{"-d", "-m"}, 1, true, ""},
      {{"TOOLONGID"}, 1, true, ""},
      {{"../TEST"}, 1, true, ""},
      {{"A/B"}, 1, true, ""},
      {{"NOSUCH"}, 41, false, "No such file or directory"},
      {{"OTHER"}, 0, false, "This is not a QWK mail Bulletin Board"},
      {{"/dm", "test"}, 0, false, "Nothing to export for TEST"},
      {{"-d", "BAD"}, 11, false, "Invalid format"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    Run_Result r = Run("REPMAKE", c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.usage ? usage : "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // -m is kept in the configuration.
  Reader_Vars saved{};
  // Read back from disk because -m was given to the child, which cannot change Var in this
  // process.
  ASSERT_EQ(Read_ReaderConfig(saved, true), 0);
  EXPECT_TRUE(saved.MapMono());
}

// Joins the two programs: PKTLOAD imports a packet and keeps the control name from its DOOR.ID,
// and REPMAKE later addresses the command to it. Make_Bbs is not used, as the import creates the
// BBS.
TEST_F(Repmake, CommandsGoToTheControlNameOfTheLastImport) {
  // A packet whose DOOR.ID names the door's control name.
  const std::string control =
      "Test BBS\r\nTown\r\n555\r\nSysop\r\n1,NET\r\ndate\r\nJOHN DOE\r\n\r\n0\r\n0\r\n0\r\n12\r\nGeneral\r\n";
  // The packet has one conference, 12, and no messages: MESSAGES.DAT is a single block of blanks.
  // The BBS identifier NET and the user name JOHN DOE come from CONTROL.DAT and are expected again
  // in the reply packet.
  const std::string packet = testing_support::Zip_Packet(
      home_.substr(0, home_.size() - 1), "NET.QWK",
      {{"CONTROL.DAT", control},
       {"MESSAGES.DAT", std::string(128, ' ')},
       {"DOOR.ID", "DOOR = Something\r\nCONTROLNAME = QMAIL\r\n"}});
  // Nothing has written the configuration yet in this test, since no mail base has been opened and
  // closed.
  ASSERT_EQ(Write_ReaderConfig(Var), 0);
  Run_Result r = Run("PKTLOAD", {packet});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Write_File("NET.CMD", "DROP 12\r\n"), 0);

  r = Run("REPMAKE", {"NET"});
  ASSERT_EQ(r.code, 0) << r.err;
  qwk::Reply_File f = Packet_Contents(home_ + "NET.REP", "NET.MSG");
  // There are no replies at all, so the command alone is enough to have a packet made.
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].to(), "QMAIL");
  EXPECT_EQ(f.messages[0].from(), "JOHN DOE");
  EXPECT_EQ(f.messages[0].conference(), 12u);
  EXPECT_EQ(f.messages[0].subject(), "DROP");
  EXPECT_EQ(f.messages[0].text(), "DROP 12");
}

}  // namespace
