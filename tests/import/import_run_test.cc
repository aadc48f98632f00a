// A whole import by the built PKTLOAD, headless, of a ZIP packet made here:
// several conferences (one numbered above 255 in a packet listing more than
// 255), personal mail with PERSONAL.NDX, a message of 200 blocks, ANSI, a
// relayed message, noise rules; and a packet in today's conventions.  The mail base is then read back through the
// library and checked by the store checker; a second import stores every
// message again; a packet aiming at the special conferences changes nothing
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "library_session.h"
#include "packet_builder.h"
#include "platform/dir.h"
#include "store/check.h"
#include "support/pktload_run.h"
#include "support/scratch_dir.h"

namespace {

using packet_test::Message;
using packet_test::Packet_Builder;
using testing_support::Run_Pktload;
using testing_support::Run_Result;

// A stored message as the test compares it.
struct Stored {
  uint16_t sk_conf, conf_nbr;
  int32_t number;
  uint16_t dup;
  bool operator<(const Stored& o) const {
    return std::tie(sk_conf, number, dup, conf_nbr) < std::tie(o.sk_conf, o.number, o.dup, o.conf_nbr);
  }
  bool operator==(const Stored&) const = default;
};

// The mail base of a home directory opened through the library in this
// process (the current directory moves there while it is open).
class Open_Mailbase : public Library_Session {
 public:
  explicit Open_Mailbase(const std::string& home) : Library_Session(home) {}

  // Every message of the BBS filed in the given mail-base conferences, with
  // its whole record (text too) under its key.
  std::map<Stored, std::unique_ptr<t_SK2_Msg>> messages(const char* id, const std::vector<uint16_t>& confs) {
    std::map<Stored, std::unique_ptr<t_SK2_Msg>> out;
    for (uint16_t conf : confs) {
      SK2_NewMsg(walk_.get());
      for (int r = SK2_ReadMessage(id, walk_.get(), kMsgFrom, 0, conf, kMsgIdxNumber); r == 0;
           r = SK2_ReadMessage(id, walk_.get(), kMsgNext, 0, conf, kMsgIdxNumber)) {
        const t_SK2_Msg& m = *walk_;
        auto copy = std::make_unique<t_SK2_Msg>(m);
        out[Stored{m.SK_Conf, m.Conf_nbr, m.Msg_nbr, m.DupNumber}] = std::move(copy);
      }
    }
    return out;
  }
  t_Conf conference(const char* id, int number) {
    t_Conf c{};
    EXPECT_EQ(SK2_GetConference(id, &c, 0, number, "", 0, kConfIdxNumber, kConfEqual), 0) << number;
    return c;
  }
  // Adds a reply of the user to "Your replies".
  void add_reply(const char* id, int32_t number) {
    auto m = std::make_unique<t_SK2_Msg>();
    std::memset(m.get(), 0, sizeof *m);
    SK2_SetBBS(m.get(), id);
    SK2_MsgNumber(m.get(), number);
    SK2_SKMsgConference(m.get(), kRepliesConf);
    SK2_MsgTo(m.get(), "JANE SMITH", 25);
    std::strcpy(m->text, "My own reply\n");
    static t_Conf replies;
    ASSERT_EQ(SK2_OpenConference(id, &replies, kRepliesConfNumber), 0);
    ASSERT_EQ(SK2_AddMessageToConference(&replies, m.get()), 0);
    SK2_CloseConference(&replies);
  }

 private:
  std::unique_ptr<t_SK2_Msg> walk_ = std::make_unique<t_SK2_Msg>();
};

class Import_Run : public ::testing::Test {
 protected:
  // A new packet (zip would add to an old one of the same name).
  std::string Packet(const Packet_Builder& b, const std::string& name = "E2E.QWK") {
    platform::remove_file(home_ + "/" + name);
    return testing_support::Zip_Packet(home_, name, b.files());
  }
  void Expect_Sound_Store() {
    for (const char* base : {"MAIL", "AREAS"}) {
      const kb::CheckReport report = kb::check_files(home_ + "/" + base);
      EXPECT_TRUE(report.ok()) << base << "\n" << report.text();
    }
  }
  std::string Log() {
    std::string log;
    platform::read_file(home_ + "/SKIMBT.LOG", &log);
    return log;
  }
  testing_support::Scratch_Dir scratch_{"importrun"};
  const std::string& home_ = scratch_.path();
};

constexpr uint16_t kBig = 280;       // a conference number above 255
constexpr uint16_t kPersonal = 299;  // listed as PERSONAL

// Text of lines numbered from 1, about len bytes long.
std::string Long_Text(size_t len) {
  std::string s;
  for (int n = 1; s.size() < len; ++n) s += "Line " + std::to_string(n) + " of a long message about nothing much.\n";
  return s;
}

// The packet of the whole run, and what each message should look like.
struct Expected {
  Expected() = default;
  Expected(std::string t, uint16_t type = 0, bool p = false, std::string o = "")
      : text(std::move(t)), msg_type(type), personal(p), origin(std::move(o)) {}
  std::string text;
  uint16_t msg_type = 0;
  bool personal = false;
  std::string origin;
};

Packet_Builder Whole_Packet(std::map<int32_t, Expected>* expected) {
  Packet_Builder b;
  b.bbs_id = "E2E";
  b.user_info = {"John Doe", "John", "Springfield"};
  for (uint16_t n = 0; n < 300; ++n) {
    const char* name = n == 0 ? "Main Board" : n == 1 ? "Programming" : n == 2 ? "Trading Post"
                     : n == kBig ? "Big Numbers" : n == kPersonal ? "PERSONAL" : nullptr;
    b.conference(n, name ? name : "Conference " + std::to_string(n));
  }
  auto add = [&](Message m, const Expected& e, bool personal_ndx = false) {
    b.add(m, true, personal_ndx);
    (*expected)[static_cast<int32_t>(m.number)] = e;
  };
  Message m;
  m.conference = 0;
  m.number = 101;
  m.text = "Welcome, @USER@!\nSee you, @FIRST@.";
  add(m, Expected{"Welcome, John Doe!\nSee you, John.\n"});
  m.number = 102;
  m.to = "JOHN DOE";
  m.from = "JANE SMITH";
  m.subject = "RE: Hello John";
  m.text = "Good to see you.\n";
  add(m, Expected{"Good to see you.\n", 0, true}, true);
  m = Message{};
  m.conference = 0;
  m.number = 103;
  m.text = "`[1;33mBright`[0m\nplain\n";
  add(m, Expected{"\x1b[1;33mBright\x1b[0m\nplain\n", 1});

  m = Message{};
  m.conference = 1;
  m.number = 201;
  const std::string long_text = Long_Text(199 * 128);
  m.text = long_text;
  m.blocks = "200";
  std::string cut = qwk::Decode_Text(qwk::Encode_Text(long_text).substr(0, 126 * 128));
  if (cut.back() != '\n') cut += '\n';
  add(m, Expected{cut});
  m = Message{};
  m.conference = 1;
  m.number = 202;
  m.from = "Spam King";  // noise
  add(m, Expected{});
  m.number = 203;
  m.from = "FAR USER";
  m.text = "Relayed hello\nPCRelay:FARBBS -> RelayNet\nRelayNet International Message Exchange\n";
  add(m, Expected{m.text, 0, false, "FARBBS"});

  m = Message{};
  m.conference = 2;
  m.number = 301;
  m.text = "Selling a modem.\nRNET 1.0\n";
  add(m, Expected{m.text});
  m.number = 302;
  m.text = "BUY NOW while it lasts\n";  // noise
  add(m, Expected{});

  m = Message{};
  m.conference = kBig;
  m.number = 401;
  add(m, Expected{m.text});
  m.number = 402;
  m.status = '*';
  m.to = "John Doe";
  m.text = "Private words.\n";
  add(m, Expected{m.text, 0, true}, true);
  return b;
}

TEST_F(Import_Run, WholePacketTwice) {
  ASSERT_TRUE(scratch_.write("E2E.NZE", "1 FROM spam king\r\n2 TEXT buy now\r\n"));
  std::map<int32_t, Expected> expected;
  const Packet_Builder b = Whole_Packet(&expected);

  for (uint16_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first import" : "second import");
    Run_Result r = Run_Pktload(home_, {Packet(b)});
    ASSERT_EQ(r.code, 0) << r.err;
    // The headless progress lines of the run.
    EXPECT_NE(r.err.find(" Main Board: 3 new messages, 1 personal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" Programming: 2 new messages, 0 personal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" PERSONAL: 2 new messages, 2 personal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" Total new mail: 10, new personal mail: 4, in 5 conferences"), std::string::npos)
        << r.err;
    Expect_Sound_Store();

    Open_Mailbase mb(home_);
    const std::vector<uint16_t> all_confs = {0, 1, 2, kBig, kPersonal, kPersonalConf, kRepliesConf, kNoiseConf};
    auto stored = mb.messages("E2E", all_confs);
    // Every key, exactly: personal mail routed to -4, PERSONAL.NDX's copies
    // under the next DupNumber, noise dropped; each import adds one copy.
    std::vector<Stored> want;
    for (uint16_t copy = 0; copy <= round; ++copy) {
      const auto d = static_cast<uint16_t>(copy);
      for (Stored s : {Stored{0, 0, 101, d}, Stored{0, 0, 103, d}, Stored{1, 1, 201, d}, Stored{1, 1, 203, d},
                       Stored{2, 2, 301, d}, Stored{kBig, kBig, 401, d}}) {
        want.push_back(s);
      }
      for (Stored s : {Stored{kPersonalConf, 0, 102, 0}, Stored{kPersonalConf, kBig, 402, 0}}) {
        s.dup = static_cast<uint16_t>(2 * copy);
        want.push_back(s);
        s.dup = static_cast<uint16_t>(2 * copy + 1);
        want.push_back(s);
      }
    }
    std::sort(want.begin(), want.end());
    std::vector<Stored> got;
    for (const auto& [key, msg] : stored) got.push_back(key);
    EXPECT_EQ(got, want);

    for (const auto& [key, msg] : stored) {
      SCOPED_TRACE(key.number);
      const Expected& e = expected.at(key.number);
      EXPECT_EQ(std::string(msg->text), e.text);
      EXPECT_EQ(+msg->Text_size, e.text.size());
      EXPECT_EQ(+msg->Msg_Type, e.msg_type);
      EXPECT_EQ(msg->Rdr_Personal(), e.personal);
      EXPECT_EQ(std::string(msg->Origin), e.origin);
      EXPECT_STREQ(msg->BBS, "E2E");
      EXPECT_EQ(msg->Msg_echo(), key.conf_nbr != 0);
    }
    const auto& reply = stored.at(Stored{kPersonalConf, 0, 102, 0});
    EXPECT_STREQ(reply->Subj, "Hello John");
    EXPECT_STREQ(reply->From, "JANE SMITH");
    const auto& long_msg = stored.at(Stored{1, 1, 201, 0});
    EXPECT_EQ(+long_msg->Text_size, 126 * 128 + 1);  // 126 blocks, the last line cut and ended

    EXPECT_EQ(+mb.conference("E2E", 1).network, 10);
    EXPECT_TRUE(mb.conference("E2E", 1).route());
    EXPECT_EQ(+mb.conference("E2E", 2).network, 1);
    EXPECT_EQ(+mb.conference("E2E", 0).num_msgs, 2 * (round + 1));
    EXPECT_EQ(+mb.conference("E2E", kPersonalConf).num_msgs, 4 * (round + 1));
    EXPECT_EQ(+mb.conference("E2E", kBig).member, 1);
    EXPECT_EQ(+mb.conference("E2E", kPersonal).member, 1);
    EXPECT_EQ(+mb.conference("E2E", 5).member, 0);  // listed, no mail
  }
  const std::string log = Log();
  EXPECT_NE(log.find(" Message #202 to ALL in Programming is Noise\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Message #302 to ALL in Trading Post is Noise\n"), std::string::npos) << log;

  // The BBS record: the scan counted the unread mail of the first import, the
  // second added its own.
  std::string cfg;
  ASSERT_EQ(platform::read_file(home_ + "/E2E.CFG", &cfg), 0);
  BBS_Config bbs;
  ASSERT_EQ(cfg.size(), sizeof bbs);
  std::memcpy(&bbs, cfg.data(), sizeof bbs);
  EXPECT_EQ(+bbs.TotalPersCnt, 4 + 4);
  EXPECT_EQ(+bbs.TotalMsgCnt, 6 + 12);  // unread in ordinary member conferences, then index entries
  EXPECT_EQ(bbs.NewMail(), 2u);
}

TEST_F(Import_Run, PacketCannotReachTheSpecialConferences) {
  // A BBS with a reply of the user waiting in "Your replies".
  Packet_Builder first;
  first.bbs_id = "E2E";
  first.conference(0, "Main Board");
  Message m;
  m.conference = 0;
  first.add(m);
  ASSERT_EQ(Run_Pktload(home_, {Packet(first)}).code, 0);
  {
    Open_Mailbase mb(home_);
    mb.add_reply("E2E", 1);
  }

  // The hostile packet: the special numbers listed in CONTROL.DAT under new
  // names with index files of their own, and messages whose headers name
  // them inside an ordinary conference's index (300 conferences listed, so
  // the high byte counts).
  Packet_Builder b;
  b.bbs_id = "E2E";
  b.conference(0, "Main Board");
  for (uint16_t n = 1; n < 297; ++n) b.conference(n, "Conference " + std::to_string(n));
  b.conference(kPersonalConf, "Planted personal");
  b.conference(kRepliesConf, "Planted replies");
  b.conference(kNoiseConf, "Planted noise");
  for (uint16_t special : {kPersonalConf, kRepliesConf, kNoiseConf}) {
    Message h;
    h.conference = special;
    h.number = 900 + (special - kPersonalConf);
    h.to = "SYSOP";
    h.subject = "Please post this";
    b.add(h);                                   // its own index, 6553x.NDX
    b.entry(qwk::Ndx_File_Name(0), b.add(h, false));  // and in 000.NDX
  }
  m.number = 2;
  b.add(m);
  Run_Result r = Run_Pktload(home_, {Packet(b)});
  ASSERT_EQ(r.code, 0) << r.err;
  Expect_Sound_Store();

  Open_Mailbase mb(home_);
  auto stored = mb.messages("E2E", {0, kPersonalConf, kRepliesConf, kNoiseConf});
  std::vector<Stored> got;
  for (const auto& [key, msg] : stored) got.push_back(key);
  std::vector<Stored> want = {{0, 0, 1, 0}, {0, 0, 2, 0}, {kRepliesConf, 0, 1, 0}};
  EXPECT_EQ(got, want);
  EXPECT_STREQ(mb.conference("E2E", -4).name, "Personal messages");
  EXPECT_STREQ(mb.conference("E2E", -3).name, "Your replies");
  EXPECT_STREQ(mb.conference("E2E", -2).name, "Noise Filtered Mail");
  EXPECT_EQ(+mb.conference("E2E", -3).num_msgs, 1);
  const std::string log = Log();
  EXPECT_NE(log.find(" Conference 65533: the number of a special conference, skipped\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Message #901 in Main Board names special conference 65533, skipped\n"), std::string::npos)
      << log;
}

// A packet as systems of today write it: member names in lower case, index
// files padded to four digits, conferences numbered from 1000 with fewer
// than 256 listed (a real high byte), Read bytes 0xFF and blank for active
// mail, extended header lines among kludges, UTF-8 text and fields,
// HEADERS.DAT with hexadecimal offsets, and 11- and 12-character trailer
// names.  Every message arrives with its full values.
TEST_F(Import_Run, TodaysPacketImportsCompletely) {
  const std::string user = "Johannes Maximilian Doe-Smithers";       // 32 characters
  const std::string sender = "Bartholomew Q. Featherstonehaugh III";  // 36
  const std::string subject = "Modem settings for the new 56k line at the club";
  Packet_Builder b;
  b.bbs_id = "NOW";
  b.user = user;
  b.lower_case = true;
  b.index_digits = 4;
  b.welcome = "WELCOME.TXT";
  b.news = "NEWSFILE.TXT";
  b.goodbye = "GOODBYE1.ANS";
  b.extra["NEWSFILE.TXT"] = "News of the day\r\n";
  b.conference(0, "Main Board").conference(1000, "General").conference(1001, "Programming");
  b.conference(1900, "PERSONAL").conference(2000, "Fido Chat");

  struct Want {
    uint16_t conf;
    std::string to, from, subj, text;
    bool killed, personal;
  };
  std::map<int32_t, Want> want;
  Message m;
  m.conference = 0;
  m.ext_conf_blank = true;  // an old-style blank high byte
  m.number = 1;
  m.read = 0xFF;
  b.add(m);
  want[1] = {0, "ALL", "A SENDER", "A subject", "Hello\n", false, false};

  m = Message{};
  m.conference = 1000;
  m.number = 11;
  m.read = ' ';
  m.to = user;  // cut to 25 in the header
  m.from = sender;
  m.subject = "RE: " + subject;
  m.text = "@MSGID: 1:2/3 0badcafe\nTo: " + user + "\nFrom: " + sender + "\n@TZ: 0100\nSubject: RE: " + subject +
           "\n\nThe full header lives in these lines.\n";
  b.add(m, true, true);
  want[11] = {0, user, sender, subject, "@MSGID: 1:2/3 0badcafe\n@TZ: 0100\n\nThe full header lives in these lines.\n",
              false, true};
  m = Message{};
  m.conference = 1000;
  m.number = 12;
  m.from = "J\xC3\xBCrgen M\xC3\xBCller";
  m.subject = "Gr\xC3\xBC\xC3\x9F" "e";
  m.text = "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen \xE2\x80\x93 5 \xE2\x82\xAC, \xE6\x97\xA5\xE6\x9C\xAC.\n";
  b.add(m);
  want[12] = {1000, "ALL", "J\x81rgen M\x81ller", "Gr\x81\xE1" "e", "Gr\x81\xE1" "e aus M\x81nchen - 5 ?, ??.\n",
              false, false};

  m = Message{};
  m.conference = 1001;
  m.number = 21;
  m.to = "Everybody in Programming";
  m.from = sender;
  m.subject = subject;
  m.text = "@TZ: 0100\nCode review tonight.\n";
  const size_t record21 = b.add(m);
  want[21] = {1001, "Everybody in Programming and the testers", sender, subject, m.text, false, false};
  m.number = 22;
  m.read = qwk::kKilled;
  m.text = "Withdrawn.\n";
  b.add(m);
  want[22] = {1001, "Everybody in Programming", sender.substr(0, 25), subject.substr(0, 25), m.text, true, false};

  m = Message{};
  m.conference = 2000;  // high byte 7
  m.number = 31;
  m.read = 0xFF;
  b.add(m);
  want[31] = {2000, "ALL", "A SENDER", "A subject", "Hello\n", false, false};

  char section[32];
  std::snprintf(section, sizeof section, "[%llx]", static_cast<unsigned long long>(packet_test::Offset_Of(record21)));
  b.extra["HEADERS.DAT"] = std::string(section) + "\r\nMessage-ID: <21@now>\r\nSender: " + sender +
                           "\r\nTo: Everybody in Programming and the testers\r\nSubject: " + subject +
                           "\r\nWhenWritten: 20261216120000-0500\r\n\r\n[1]\r\nTo: Nobody\r\n";

  // The packet holds lower-case names only.
  for (const auto& [name, data] : b.files()) {
    EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << name;
  }
  ASSERT_EQ(b.files().count("1000.ndx"), 1u);
  ASSERT_EQ(b.files().count("0000.ndx"), 1u);

  Run_Result r = Run_Pktload(home_, {Packet(b, "NOW.QWK")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(" General: 2 new messages, 1 personal"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" Fido Chat: 1 new messages, 0 personal"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" Total new mail: 7, new personal mail: 2, in 5 conferences"), std::string::npos) << r.err;
  Expect_Sound_Store();
  std::string news;
  EXPECT_EQ(platform::read_file(home_ + "/NOW/NEWS.SK2", &news), 0);
  EXPECT_EQ(news, "News of the day\r\n");

  Open_Mailbase mb(home_);
  auto stored = mb.messages("NOW", {0, 1000, 1001, 1900, 2000, kPersonalConf, kNoiseConf});
  std::vector<Stored> got;
  for (const auto& [key, msg] : stored) got.push_back(key);
  std::vector<Stored> keys = {{0, 0, 1, 0},       {1000, 1000, 12, 0}, {1001, 1001, 21, 0}, {1001, 1001, 22, 0},
                              {2000, 2000, 31, 0}, {kPersonalConf, 1000, 11, 0}, {kPersonalConf, 1000, 11, 1}};
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(got, keys);
  for (const auto& [key, msg] : stored) {
    SCOPED_TRACE(key.number);
    const Want& w = want.at(key.number);
    EXPECT_EQ(std::string(msg->To), w.to);
    EXPECT_EQ(std::string(msg->From), w.from);
    EXPECT_EQ(std::string(msg->Subj), w.subj);
    EXPECT_EQ(std::string(msg->text), w.text);
    EXPECT_EQ(+msg->Text_size, w.text.size());
    EXPECT_EQ(msg->Msg_kill(), w.killed);
    EXPECT_EQ(msg->Rdr_Personal(), w.personal);
  }
  for (int conf : {0, 1000, 1001, 2000}) EXPECT_EQ(+mb.conference("NOW", conf).member, 1) << conf;
}

// A headless import reports its messages throttled, like any progress text:
// the log file holds a line for every message, standard error only a few.
TEST_F(Import_Run, HeadlessRunDoesNotPrintALinePerMessage) {
  constexpr int kMessages = 400;
  Packet_Builder b;
  b.bbs_id = "MANY";
  b.conference(1, "General");
  for (int n = 1; n <= kMessages; ++n) {
    Message m;
    m.conference = 1;
    m.number = n;
    b.add(m);
  }
  Run_Result r = Run_Pktload(home_, {Packet(b)});
  ASSERT_EQ(r.code, 0) << r.err;
  auto count = [](const std::string& text) {
    size_t lines = 0;
    for (size_t at = text.find(" Adding message #"); at != std::string::npos; at = text.find(" Adding message #", at + 1)) ++lines;
    return lines;
  };
  EXPECT_EQ(count(Log()), static_cast<size_t>(kMessages));
  EXPECT_LT(count(r.err), static_cast<size_t>(kMessages / 4)) << r.err;
  EXPECT_NE(r.err.find(" General: 400 new messages, 0 personal"), std::string::npos) << r.err;
  Expect_Sound_Store();
}

TEST_F(Import_Run, FullDiskEndsTheRunWith75AndTheNextRunGoesOn) {
  Packet_Builder b;
  b.bbs_id = "FULL";
  b.conference(0, "Main Board").conference(1, "Second");
  Message m;
  for (int n = 1; n <= 60; ++n) {
    m.conference = static_cast<uint16_t>(n % 2);
    m.number = n;
    m.text = std::string(1500, 'a' + n % 26) + "\n";
    b.add(m);
  }
  // The same packet again and again until the message file cannot grow.
  constexpr rlim_t kLimit = 600 * 1024;
  Run_Result r;
  int runs = 0;
  for (; runs < 12; ++runs) {
    const std::string packet = Packet(b);
    r = testing_support::Finish_Pktload(home_, testing_support::Start_Pktload(home_, {packet}, "", kLimit));
    if (r.code != 0) break;
  }
  ASSERT_EQ(r.code, 75) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  EXPECT_NE(r.err.find("Disk is full"), std::string::npos);
  Expect_Sound_Store();
  // Nothing is counted that was not stored: the conference records and the
  // BBS record (every message unread, none personal) agree with the library.
  {
    std::string cfg;
    ASSERT_EQ(platform::read_file(home_ + "/FULL.CFG", &cfg), 0);
    BBS_Config bbs;
    ASSERT_EQ(cfg.size(), sizeof bbs);
    std::memcpy(&bbs, cfg.data(), sizeof bbs);
    Open_Mailbase mb(home_);
    size_t total = 0;
    for (uint16_t conf : {0, 1}) {
      const size_t in_conf = mb.messages("FULL", {conf}).size();
      EXPECT_EQ(static_cast<size_t>(mb.conference("FULL", conf).num_msgs), in_conf) << conf;
      total += in_conf;
    }
    EXPECT_EQ(+bbs.TotalMsgCnt, total);
    EXPECT_EQ(+bbs.TotalPersCnt, 0);
  }

  // Room again: the next run opens the mail base (rebuilt when the full disk
  // left it damaged) and imports the packet once more.
  r = Run_Pktload(home_, {Packet(b)});
  ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  Expect_Sound_Store();
  Open_Mailbase mb(home_);
  auto stored = mb.messages("FULL", {0, 1});
  std::map<int32_t, int> copies;
  for (const auto& [key, msg] : stored) ++copies[key.number];
  for (int n = 1; n <= 60; ++n) EXPECT_GE(copies[n], runs + 1) << n;  // every complete run's copy
  // The conference records count what is stored.
  EXPECT_EQ(+mb.conference("FULL", 0).num_msgs + mb.conference("FULL", 1).num_msgs,
            static_cast<int>(stored.size()));
}

}  // namespace
