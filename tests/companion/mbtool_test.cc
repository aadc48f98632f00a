// mbtool run as a child program on a mail base made through the library:
// where it finds the home, its exit codes, reading without writing, replies
// and new messages as REPMAKE needs them, the user's flags as the purge
// honours them, queued conference commands, the mbox export read back by
// Python's mailbox module, the store check and rebuild.
#include <algorithm>

#include "support/mbtool_fixture.h"
#include "mailbase/maintenance.h"
#include "platform/dir.h"
#include "util/crc16.h"

namespace {

namespace fs = std::filesystem;

// A program found along PATH ("" when none).
std::string On_Path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The last entry has no colon after it, so its end is set to the end of the string and the next
  // start lies one past it, which ends the loop. With "/usr/bin:/bin" (13 characters) start goes
  // 0, 9, 14.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    // Relative entries of PATH are passed over: the program found is later run from "/", where a
    // relative path would point elsewhere.
    if (!candidate.empty() && candidate[0] == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A snapshot of the home without the lock file, which every run may create.
std::map<std::string, std::string> Without_Lock(std::map<std::string, std::string> files, const std::string& home) {
  // Snapshot keys are full paths and home ends in a slash, so the name is simply appended. Erasing
  // a key that is not there does nothing, so this works before the first run as well as after it.
  // The map is passed by value and the caller's copy stays whole.
  files.erase(home + "MAILBASE.LCK");
  return files;
}

TEST_F(MbtoolTest, FindsTheHomeAsTheToolsDo) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::string cwd;
  };
  // Each row offers the home in one way only. The first two run from "/", so the directory cannot
  // help them, and the last leaves both variables empty, so only the directory can.
  const Case cases[] = {
      {"SKIMBT", {{"SKIMBT", home_}, {"SKMBT", ""}}, "/"},
      {"SKMBT", {{"SKIMBT", ""}, {"SKMBT", home_}}, "/"},
      {"current directory", {{"SKIMBT", ""}, {"SKMBT", ""}}, home_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Child_Result r = Run_Program("mbtool", {"list"}, c.cwd, c.env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "TEST     Test BBS")) << r.out;
  }
}

TEST_F(MbtoolTest, ExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // The codes tell the kinds of failure apart: 2 for a wrong command line, 3 for the BBS, 4 for
  // the conference, 5 for a message or text that is not there, 6 for a number that fits more than
  // one message. Personal holds two messages numbered 500, from conferences 1 and 3, so the number
  // alone is not enough and the error lists the options that choose one.
  const Case cases[] = {
      {{}, 2, "no command"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"show", "TEST", "1"}, 2, "wrong number of arguments"},
      {{"msgs", "TEST", "1", "--subject", "x"}, 2, "takes no --subject"},
      {{"msgs", "NOSUCH", "1"}, 3, "unknown BBS \"NOSUCH\""},
      {{"msgs", "../TEST", "1"}, 3, "unknown BBS"},
      {{"msgs", "TEST", "9"}, 4, "no conference 9"},
      {{"msgs", "TEST", "-1"}, 4, "not a conference number"},
      {{"show", "TEST", "1", "99"}, 5, "no message 99"},
      {{"show", "TEST", "1", "x"}, 5, "not a message number"},
      {{"news", "TEST"}, 5, "has no news"},
      {{"bulletins", "TEST"}, 5, "has no bulletins"},
      {{"show", "TEST", "personal", "500"}, 6, "--origin 3 --dup 1"},
      {{"show", "TEST", "personal", "500", "--origin", "x"}, 2, "--origin takes a number"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Child_Result r = Mbtool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  // The JSON form carries the error too.
  Child_Result r = Mbtool({"--json", "msgs", "test", "9"});
  // The id is given in lower case here; code 4 rather than 3 shows that the BBS was found and only
  // the conference was not.
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(Has(r.out, "{\"error\":{\"code\":4,")) << r.out;
}

TEST_F(MbtoolTest, ReadingChangesNothing) {
  const auto before = Without_Lock(Snapshot(), home_);
  // Beside the home, not in it.
  const std::string mbox = home_.substr(0, home_.size() - 1) + ".mbox";
  const std::vector<std::vector<std::string>> commands = {
      {"list"}, {"confs", "test"}, {"msgs", "TEST", "1"}, {"--json", "msgs", "TEST", "personal"},
      {"show", "TEST", "1", "10"}, {"--json", "show", "TEST", "-4", "500", "--origin", "3"},
      {"export-mbox", "TEST", mbox}, {"check"}, {"news", "TEST"},
  };
  // Exit codes are left unchecked on purpose of the comparison below: "news" ends with 5 here
  // because TEST has none, and a command that fails must leave the home as it was too.
  for (const auto& args : commands) Mbtool(args);
  fs::remove(mbox);
  EXPECT_EQ(Without_Lock(Snapshot(), home_), before);
}

TEST_F(MbtoolTest, ListsConferencesAndMessages) {
  Child_Result confs = Mbtool({"confs", "TEST"});
  ASSERT_EQ(confs.code, 0) << confs.err;
  EXPECT_TRUE(Has(confs.out, "     1  General              yes         2       2         0\n")) << confs.out;
  // The personal conference has the number -4; "personal" on the command line names the same one.
  EXPECT_TRUE(Has(confs.out, "    -4  Personal messages    yes         2       2         0\n")) << confs.out;
  EXPECT_TRUE(Has(confs.out, "     2  Elsewhere            no          0")) << confs.out;

  Child_Result msgs = Mbtool({"msgs", "TEST", "1"});
  ASSERT_EQ(msgs.code, 0) << msgs.err;
  EXPECT_TRUE(Has(msgs.out, "10       1993-06-22 14:05 ALICE                JOHN DOE             NP------- Hello there\n"))
      << msgs.out;
  // The newline in front ties the match to the start of a row, so a 10 inside a date or a count is
  // not taken for the message number.
  EXPECT_LT(msgs.out.find("\n10 "), msgs.out.find("\n11 "));

  Child_Result json = Mbtool({"--json", "msgs", "TEST", "personal"});
  ASSERT_EQ(json.code, 0) << json.err;
  // Both messages numbered 500 are listed, each with the conference it came from, which is the
  // value that --origin takes.
  EXPECT_TRUE(Has(json.out, "\"number\":500,\"conference\":1,")) << json.out;
  EXPECT_TRUE(Has(json.out, "\"number\":500,\"conference\":3,")) << json.out;
}

TEST_F(MbtoolTest, ShowsCodePageAndColour) {
  Child_Result plain = Mbtool({"show", "TEST", "1", "11"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_TRUE(Has(plain.out, "From:       BOB\nTo:         ALL\nSubject:    Re: Hello there\nFlags:      unread\n\nRed text ä\n"))
      << plain.out;
  // The text of message 11 holds colour sequences, and the default output of this run must drop
  // them while keeping the words.
  EXPECT_FALSE(Has(plain.out, "\x1b"));

  Child_Result colour = Mbtool({"show", "TEST", "1", "11", "--color=always"});
  ASSERT_EQ(colour.code, 0) << colour.err;
  // The reset at the very end is added by mbtool after the text, even though the text has already
  // reset its own colour. A message that leaves a colour on thus cannot stain what is printed
  // next.
  EXPECT_TRUE(Has(colour.out, "\x1b[1;31mRed\x1b[0m text ä\n\x1b[0m")) << colour.out;

  Child_Result json = Mbtool({"--json", "show", "TEST", "personal", "500", "--origin", "3"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_TRUE(Has(json.out, "\"from\":\"DAVE\"")) << json.out;
  EXPECT_TRUE(Has(json.out, "\"text\":\"two\\n\"")) << json.out;
}

TEST_F(MbtoolTest, ReplyHasEveryFieldRepmakeReads) {
  // The input has CR LF line ends and letters outside ASCII, so the stored text below differs from
  // it in both respects.
  Child_Result r = Mbtool_In({"reply", "TEST", "1", "10"}, "Thanks, Älice, ça va?\r\nBye\r\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "Reply 1 is in \"Your replies\"")) << r.out;

  const auto replies = Messages(kRepliesConf);
  ASSERT_EQ(replies.size(), 1u);
  const t_SK2_Msg& m = replies[0];
  // Two conferences are kept: SK_Conf is the one the reply is filed in, Conf_nbr the one it is
  // meant for. The unary plus hands the macro a copy of the value instead of a reference to the
  // field.
  EXPECT_EQ(+m.SK_Conf, kRepliesConf);
  EXPECT_EQ(+m.Conf_nbr, 1);
  EXPECT_EQ(+m.Msg_nbr, 1);
  EXPECT_STREQ(m.To, "ALICE");
  EXPECT_STREQ(m.From, "JOHN DOE");
  EXPECT_STREQ(m.Subj, "Re: Hello there");
  EXPECT_EQ(+m.Refer_Msg_nbr, 10);
  EXPECT_TRUE(m.Msg_private());  // as the original
  EXPECT_FALSE(m.Rdr_Exported());
  EXPECT_FALSE(m.Msg_echo());    // conference without a network
  EXPECT_EQ(+m.date, SK2_GetDate());
  // Ä is stored as 0x8E and ç as 0x87 in code page 437, and CR LF as a single LF. The literal is
  // broken after \x87 because the "a" that follows would be read as one more hex digit.
  EXPECT_EQ(std::string(m.text, m.Text_size), "Thanks, \x8E" "lice, \x87" "a va?\nBye\n");
  EXPECT_EQ(+m.nlines, 2);
  // The checksum covers the text as stored, after conversion, over exactly Text_size bytes and
  // starting from 0. Taken over the UTF-8 input it would not match.
  EXPECT_EQ(+m.Hdr_CRC, crc16(m.text, m.Text_size, 0));

  const auto general = Messages(1);
  ASSERT_EQ(general.size(), 2u);
  // Only the message answered gets the flag; its neighbour 11 shows that the rest of the
  // conference is left alone.
  EXPECT_TRUE(general[0].Rdr_Replied_To());
  EXPECT_FALSE(general[1].Rdr_Replied_To());
  const BBS_Config bbs = Bbs();
  EXPECT_EQ(+bbs.Rep_Cnt, 1u);
  EXPECT_TRUE(bbs.NewReps());

  // A subject that begins with "Re:" gets no second one; numbers go on.
  r = Mbtool_In({"--json", "reply", "TEST", "1", "11", "--public"}, "ok\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\"number\":2,") && Has(r.out, "\"subject\":\"Re: Hello there\"")) << r.out;
  const auto both = Messages(kRepliesConf);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_STREQ(both[1].To, "BOB");
  EXPECT_FALSE(both[1].Msg_private());
}

TEST_F(MbtoolTest, PostGoesToTheConferenceGiven) {
  Child_Result r = Mbtool_In({"post", "TEST", "3", "--subject", "Hi all"}, "text\n");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Mbtool_In({"post", "TEST", "3", "--subject", "Just you", "--to", "Sysop", "--private", "--local"}, "x\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto replies = Messages(kRepliesConf);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_STREQ(replies[0].To, "ALL");
  EXPECT_EQ(+replies[0].Conf_nbr, 3);
  // A new message answers nothing, so its reference is 0, where a reply carries the number of its
  // original.
  EXPECT_EQ(+replies[0].Refer_Msg_nbr, 0);
  EXPECT_TRUE(replies[0].Msg_echo());  // a network conference
  EXPECT_STREQ(replies[1].To, "Sysop");
  EXPECT_TRUE(replies[1].Msg_private());
  // Conference 3 is on a network, so the flag would be set as in the first message; --local is
  // what takes it away.
  EXPECT_FALSE(replies[1].Msg_echo());
}

TEST_F(MbtoolTest, RefusesWhatDoesNotFit) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string text;
    const char* message;
  };
  const std::string long_subject(24, 's');
  // Lengths lie just over their limits: 26 letters where 25 fit, and 23 where "NE:" takes 3 of the
  // 25 and leaves 22. A text of nothing but blanks and line ends counts as empty.
  const Case cases[] = {
      {"empty text", {"reply", "TEST", "1", "10"}, "\n \n", "empty"},
      {"pi in the text", {"reply", "TEST", "1", "10"}, "\xCF\x80 r\n", "line ends"},
      {"letter outside the code page", {"reply", "TEST", "1", "10"}, "\xE2\x82\xAC\n", "U+20AC"},
      {"text longer than a message", {"reply", "TEST", "1", "10"}, std::string(17000, 'x') + "\n", "at most 16129"},
      {"addressee too long", {"reply", "TEST", "1", "10", "--to", std::string(26, 'n')}, "x\n", "--to"},
      {"subject too long", {"post", "TEST", "1", "--subject", std::string(26, 's')}, "x\n", "takes 25"},
      // NE: goes in front of a message kept off the network of an RNET conference.
      {"subject and its prefix", {"post", "TEST", "3", "--local", "--subject", std::string(23, 's')}, "x\n", "takes 22"},
      {"special conference", {"post", "TEST", "personal", "--subject", "x"}, "x\n", "special conference"},
      {"subject of a reply with its Re:", {"reply", "TEST", "personal", "500", "--origin", "1", "--subject",
                                           long_subject + "xx"}, "x\n", "takes 25"},
  };
  const auto before = Without_Lock(Snapshot(), home_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Child_Result r = Mbtool_In(c.args, c.text);
    // Code 4 belongs to the special conference, which cannot be posted to; the other rows fail
    // with 8 because of what was written.
    EXPECT_TRUE(r.code == 8 || r.code == 4) << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  // One comparison after the loop covers the whole table: no refused row may have left a reply, a
  // flag or a counter behind.
  EXPECT_EQ(Without_Lock(Snapshot(), home_), before);
}

TEST_F(MbtoolTest, LimitsOfTheBbs) {
  // A BBS that takes short names, short texts and few lines.
  Open();
  BBS_Config cfg{};
  ASSERT_EQ(SK2_ReadBBSConfig(&cfg, kId), 0);
  cfg.Name_Length = 4;
  cfg.Max_Msg_Size = 10;
  cfg.Max_Msg_Lines = 2;
  ASSERT_EQ(SK2_WriteBBSConfig(&cfg), 0);
  // The changed limits are written and the base closed before the child program is started, so
  // that it reads them from the files.
  Close();
  struct Case {
    std::vector<std::string> args;
    std::string text;
    const char* message;
  };
  // "ALICE" has 5 characters and fails on the addressee. "BOB" has 3 and fits, so the second row
  // gets as far as the user's own name, "JOHN DOE", which has 8.
  const Case cases[] = {
      {{"reply", "TEST", "1", "10"}, "x\n", "\"ALICE\" has 5 characters; BBS TEST takes 4"},
      {{"reply", "TEST", "1", "11"}, "x\n", "your user name on BBS TEST is longer"},
  };
  for (const auto& c : cases) {
    Child_Result r = Mbtool_In(c.args, c.text);
    EXPECT_EQ(r.code, 8);
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  Open();
  // With 4 still in place the names would be refused before the text is judged. cfg keeps the
  // small text limits from above, so writing it again changes the name length alone.
  cfg.Name_Length = 25;
  ASSERT_EQ(SK2_WriteBBSConfig(&cfg), 0);
  Close();
  Child_Result big = Mbtool_In({"reply", "TEST", "1", "10"}, "12345678901\n");
  EXPECT_EQ(big.code, 8);
  EXPECT_TRUE(Has(big.err, "takes at most 10")) << big.err;
  // These are 6 bytes, within the 10 allowed, so only the count of lines, 3 against 2, can be the
  // reason for the refusal.
  Child_Result lines = Mbtool_In({"reply", "TEST", "1", "10"}, "a\nb\nc\n");
  EXPECT_EQ(lines.code, 8);
  EXPECT_TRUE(Has(lines.err, "3 lines")) << lines.err;
  EXPECT_TRUE(Messages(kRepliesConf).empty());
}

TEST_F(MbtoolTest, FlagsAreHonouredByThePurge) {
  // The base is opened afresh for each reading because the child programs change the files in
  // between. A lambda that returns a value cannot use ASSERT_EQ, which returns without one, hence
  // EXPECT_EQ here.
  auto counters = [&] {
    Open();
    t_Conf c{};
    EXPECT_EQ(SK2_OpenConference(kId, &c, 1), 0);
    Close();
    return std::make_pair(int{c.marked_msgs}, int{c.num_unread_msgs});
  };
  const auto before = counters();
  ASSERT_EQ(Mbtool({"delete", "TEST", "1", "11"}).code, 0);
  Child_Result r = Mbtool({"mark", "TEST", "1", "10", "11"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "Message 10 is now marked\nMessage 11 is now marked\n")) << r.out;
  EXPECT_TRUE(Has(Mbtool({"mark", "TEST", "1", "10"}).out, "Message 10 was already marked"));
  ASSERT_EQ(Mbtool({"read", "TEST", "1", "10"}).code, 0);
  // An unknown number among them changes nothing.
  EXPECT_EQ(Mbtool({"save", "TEST", "1", "10", "77"}).code, 5);

  auto general = Messages(1);
  ASSERT_EQ(general.size(), 2u);
  EXPECT_TRUE(general[0].Rdr_Marked() && general[0].Rdr_Read() && !general[0].Rdr_Save());
  EXPECT_TRUE(general[1].Rdr_Marked() && general[1].Rdr_Delete());
  // The conference's counters follow: two more marked, one less unread.
  EXPECT_EQ(counters(), std::make_pair(before.first + 2, before.second - 1));
  EXPECT_EQ(+Bbs().TotalMrkdCnt, 2);

  // Marked wins over delete; unmarked, the deleted message goes and the
  // saved one stays.
  auto purge = [&] {
    Open();
    BBS_Config cfg{};
    ASSERT_EQ(SK2_OpenBBS(&cfg, kId), 0);
    ASSERT_EQ(SK2_ScanMessageBase(&cfg, 1, 1), 0);
    SK2_CloseBBS(&cfg);
    Close();
  };
  // Message 11 is both marked and flagged for deletion here, so both messages must come through
  // this first purge.
  purge();
  EXPECT_EQ(Messages(1).size(), 2u);
  // Without the marks only the other flags decide: 11 still has its delete flag and goes, 10 gets
  // its save flag in the next line and stays.
  ASSERT_EQ(Mbtool({"unmark", "TEST", "1", "10", "11"}).code, 0);
  ASSERT_EQ(Mbtool({"save", "TEST", "1", "10"}).code, 0);
  purge();
  general = Messages(1);
  ASSERT_EQ(general.size(), 1u);
  EXPECT_EQ(+general[0].Msg_nbr, 10);
  EXPECT_TRUE(general[0].Rdr_Save());
}

TEST_F(MbtoolTest, QueuesConferenceCommands) {
  const std::string cmd = home_ + "TEST.CMD";
  // A last line left without its end by someone else.
  ASSERT_EQ(platform::write_file_atomic(cmd, "ADD 7", 5), 0);
  ASSERT_EQ(Mbtool({"join", "TEST", "2"}).code, 0);
  ASSERT_EQ(Mbtool({"drop", "TEST", "1"}).code, 0);
  ASSERT_EQ(Mbtool({"reset", "test", "3", "1500"}).code, 0);
  std::string text;
  ASSERT_EQ(platform::read_file(cmd, &text), 0);
  EXPECT_EQ(text, "ADD 7\r\nADD 2\r\nDROP 1\r\nRESET 3 1500\r\n");

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // Commands in the queue do not change the state they are checked against: ADD 2 is queued, yet 2
  // is still not joined, and 1 still counts as joined after DROP 1.
  const Case cases[] = {
      {{"join", "TEST", "1"}, 8, "joined already"},
      {{"drop", "TEST", "2"}, 8, "is not joined"},
      {{"join", "TEST", "9"}, 4, "no conference 9"},
      {{"drop", "TEST", "-3"}, 4, "not a conference number"},
      {{"reset", "TEST", "1", "x"}, 5, "not a message number"},
  };
  for (const auto& c : cases) {
    Child_Result r = Mbtool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  // A door that does not take a command.
  Open();
  BBS_Config cfg{};
  ASSERT_EQ(SK2_ReadBBSConfig(&cfg, kId), 0);
  cfg.set_AddConf(0);
  ASSERT_EQ(SK2_WriteBBSConfig(&cfg), 0);
  Close();
  Child_Result r = Mbtool({"join", "TEST", "2"});
  EXPECT_EQ(r.code, 8);
  EXPECT_TRUE(Has(r.err, "does not take ADD")) << r.err;
  // --force gets past two refusals at once: conference 9 is unknown, which gave code 4 above, and
  // the BBS no longer takes ADD.
  EXPECT_EQ(Mbtool({"join", "TEST", "9", "--force"}).code, 0);
  ASSERT_EQ(platform::read_file(cmd, &text), 0);
  // Only the forced command was added; the refused ones in between left no line in the file.
  EXPECT_EQ(text, "ADD 7\r\nADD 2\r\nDROP 1\r\nRESET 3 1500\r\nADD 9\r\n");
}

TEST_F(MbtoolTest, MboxReadsBackInPython) {
  ASSERT_EQ(Mbtool_In({"reply", "TEST", "1", "10"}, "From me, with ß\n>From a quote\n").code, 0);
  const std::string mbox = home_ + "mail.mbox";
  Child_Result r = Mbtool({"export-mbox", "TEST", mbox});
  ASSERT_EQ(r.code, 0) << r.err;
  // Two messages of General, two personal ones and the reply just written make 5.
  EXPECT_TRUE(Has(r.err, "5 messages written")) << r.err;
  // Prints one line for each message, its fields joined by "|" and the line ends of the body
  // turned into "/", so that a whole message can be matched as one string. Encoded headers and
  // bodies are decoded first; a missing In-Reply-To or Date becomes empty.
  const std::string script =
      "import mailbox, sys\n"
      "from email.header import decode_header, make_header\n"
      "msgs = list(mailbox.mbox(sys.argv[1]))\n"
      "for m in msgs:\n"
      "    body = m.get_payload(decode=True).decode('utf-8')\n"
      "    subject = str(make_header(decode_header(m['Subject'])))\n"
      "    print('|'.join([m['From'], m['To'], subject, m['Message-ID'], m.get('In-Reply-To', ''),\n"
      "                    ''.join(sorted(m.get_flags())), m['Date'] or '', body.replace('\\n', '/')]))\n";
  const std::string python = On_Path("python3");
  ASSERT_FALSE(python.empty()) << "python3 is not installed (scripts/setup.sh installs it)";
  Child_Result py = Run_Program(python, {"-c", script, mbox}, "/", {});
  ASSERT_EQ(py.code, 0) << py.err;
  // Message-IDs are built from number and conference, so 10 in conference 1 is 10.1, and the
  // reply's In-Reply-To names that same id. Body lines that begin with "From" get a ">" in front,
  // and ">From" gets a second one, since a bare "From " line starts a new message in an mbox. The
  // reply's row stops before its date, which is the day of the run.
  const std::vector<std::string> expected = {
      "\"ALICE\" <alice@test.qwk.invalid>|\"JOHN DOE\" <john.doe@test.qwk.invalid>|Hello there|"
      "<10.1@test.qwk.invalid>||AO|Tue, 22 Jun 1993 14:05:00 -0000|Hi John,/>From the start./",
      "\"BOB\" <bob@test.qwk.invalid>|\"ALL\" <all@test.qwk.invalid>|Re: Hello there|<11.1@test.qwk.invalid>||O|"
      "Tue, 22 Jun 1993 14:05:00 -0000|Red text ä/",
      "|Mine|<500.1@test.qwk.invalid>|",
      "|Mine too|<500.3.dup1@test.qwk.invalid>|",
      "\"JOHN DOE\" <john.doe@test.qwk.invalid>|\"ALICE\" <alice@test.qwk.invalid>|Re: Hello there|"
      "<reply-1.1@test.qwk.invalid>|<10.1@test.qwk.invalid>|OR|",
      "|>From me, with ß/>>From a quote/",
  };
  for (const auto& e : expected) EXPECT_TRUE(Has(py.out, e)) << e << "\n--- got:\n" << py.out;
}

TEST_F(MbtoolTest, CheckFindsDamageAndRebuildMendsIt) {
  Child_Result ok = Mbtool({"check"});
  EXPECT_EQ(ok.code, 0) << ok.out << ok.err;
  // The 4 records are the two messages of General and the two personal ones; no reply has been
  // written yet.
  EXPECT_TRUE(Has(ok.out, "MAIL: sound, 4 records")) << ok.out;

  // MAIL's data file as a program killed while writing leaves it: its
  // update flag (byte 16 of the header) still set.
  std::string dat;
  ASSERT_EQ(platform::read_file(home_ + "MAIL.dat", &dat), 0);
  // Only this one byte is changed and the records stay whole, so the check has to go by the flag,
  // and the rebuild has everything it needs to bring the messages back.
  dat[16] = '\xFF';
  ASSERT_EQ(platform::write_file_atomic(home_ + "MAIL.dat", dat.data(), dat.size()), 0);
  Child_Result bad = Mbtool({"--json", "check"});
  EXPECT_EQ(bad.code, 9) << bad.out;
  EXPECT_TRUE(Has(bad.out, "{\"file\":\"MAIL\",\"ok\":false")) << bad.out;

  Child_Result rebuilt = Mbtool({"rebuild"});
  EXPECT_EQ(rebuilt.code, 0) << rebuilt.out << rebuilt.err;
  EXPECT_TRUE(Has(rebuilt.out, "MAIL: rebuilt")) << rebuilt.out;
  EXPECT_EQ(Mbtool({"check"}).code, 0);
  // A clean check alone would also pass for an emptied store, so the messages are counted as well.
  EXPECT_EQ(Messages(1).size(), 2u);
}

}  // namespace

namespace {

TEST_F(MbtoolTest, ShowsNewsAndBulletins) {
  const std::string dir = home_ + "TEST/";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  // What follows the end-of-file byte is not part of the text.
  const std::string news_text = "\x1b[1mNew\x1b[0m \x84rger\r\n\x1aSAUCE";
  ASSERT_EQ(platform::write_file_atomic(dir + "NEWS.SK2", news_text.data(), news_text.size()), 0);
  const std::string b1 = "First bulletin\r\n", b2 = "\xC9\xCD\xBB\r\n";
  ASSERT_EQ(platform::write_file_atomic(dir + "BLT-0-1.BLT", b1.data(), b1.size()), 0);
  ASSERT_EQ(platform::write_file_atomic(dir + "BLT-2.BLT", b2.data(), b2.size()), 0);

  Child_Result news = Mbtool({"news", "TEST"});
  EXPECT_EQ(news.code, 0) << news.err;
  EXPECT_EQ(news.out, "New ärger\n");
  Child_Result all = Mbtool({"bulletins", "TEST"});
  EXPECT_EQ(all.code, 0) << all.err;
  // Without a name the bulletins come one after another, each under a heading with its file name.
  EXPECT_EQ(all.out, "=== BLT-0-1.BLT ===\nFirst bulletin\n=== BLT-2.BLT ===\n╔═╗\n");
  // A single bulletin is found by its name in any case and without the extension, and is printed
  // without the heading.
  Child_Result one = Mbtool({"bulletins", "TEST", "blt-2"});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, "╔═╗\n");
  EXPECT_EQ(Mbtool({"bulletins", "TEST", "BLT-9"}).code, 5);
}

}  // namespace
