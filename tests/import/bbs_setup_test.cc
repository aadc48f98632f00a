// The mail-base steps of an import run on the same CONTROL.DAT contents
// twice, and the rename dialog with each answer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/bbs_setup.h"
#include "support/mailbase_fixture.h"

namespace {

// One conference as the packet lists it, in the form Reconcile takes. The name is a borrowed
// pointer, so the tests fill it from string literals.
struct PacketConf {
  uint16_t number;
  const char* name;
};

// Plays the mail-base steps of an import against a scratch mail base. What a test sees after a
// second run() has come back from the store, because run() clears the BBS record first.
class BbsSetupTest : public MailbaseTest {
 protected:
  // Scripted answers to the rename question, with every question kept.
  import::Conference_Reconciler::Ask_Function scripted(std::vector<int> answers) {
    // The answers live in the fixture because the returned function captures just this. A new
    // script replaces whatever an earlier run left unused.
    answers_ = std::move(answers);
    return [this](const char* const* lines, const char* keys, long) {
      std::vector<std::string> q;
      // The lines come as an array of pointers ended by a null one, and are copied because the
      // caller's text need not outlive the question.
      for (; *lines != nullptr; ++lines) q.emplace_back(*lines);
      questions_.push_back(q);
      // An answer is the position of the key in this string, counted from 0: 0 renames this
      // conference, 1 renames all, 2 aborts and 3 goes on without action.
      EXPECT_STREQ(keys, "1234");
      // A used-up script answers like a time-out, so an unplanned question shows up in questions_
      // and does not read from an empty vector.
      if (answers_.empty()) return -1;
      const int a = answers_.front();
      answers_.erase(answers_.begin());
      return a;
    };
  }

  // Steps 2, 3 and 6 of reading CONTROL.DAT; the exit code or -1 to go on.
  int run(const std::vector<PacketConf>& confs, std::vector<int> answers = {}) {
    info_ = BBS_Config{};
    import::Packet_BBS header{"Demo Board", "Springfield", "555-0100", "Sys Op", "DEMO"};
    bool created = false;
    // A filled optional ends the run with its exit code, and an empty one lets the next step
    // start. The BBS must be open before it is prepared, and prepared before conferences are
    // reconciled.
    if (auto end = import::Open_Or_Create_BBS(&info_, header, 1, &created)) return *end;
    created_ = created;
    if (auto end = import::Prepare_BBS(&info_)) return *end;
    import::Conference_Reconciler reconciler(&info_, &conference_, scripted(std::move(answers)));
    // The reconciler is new in each run, so a "rename all" answer lasts for this packet's
    // conferences and not into the next run.
    for (const PacketConf& c : confs)
      if (auto end = reconciler.Reconcile(c.number, c.name)) return *end;
    // -1 is kept apart from the exit codes, among which 0 is a real one.
    return -1;
  }

  std::string stored_name(int number) { return get_conf("DEMO", number).name; }

  BBS_Config info_{};
  t_Conf conference_{};
  bool created_ = false;
  std::vector<int> answers_;
  std::vector<std::vector<std::string>> questions_;
};

const std::vector<PacketConf> kPacket = {{0, "Main Board"}, {1, "Programming"}, {5, "For Sale"}};

// The first run has to build everything from the packet header, and the second must find it again
// and add no conference, no BBS and no question.
TEST_F(BbsSetupTest, FirstRunCreatesSecondRunAddsNothing) {
  ASSERT_EQ(run(kPacket), -1);
  EXPECT_TRUE(created_);
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "DEMO"));
  EXPECT_TRUE(exists("DEMO.CFG"));
  EXPECT_EQ(SK2_InBBSList("DEMO"), 0);
  EXPECT_STREQ(BBSList[0].BBS_Name, "Demo Board");
  // The plus sign makes a copy of the value, because the test macros bind references and a packed
  // field cannot be bound to one.
  EXPECT_EQ(+info_.Door, 2);
  EXPECT_EQ(+info_.Packet, 2);
  EXPECT_EQ(+info_.Name_Length, 25);
  EXPECT_EQ(info_.Compression_Pgm, 1);
  EXPECT_EQ(+info_.max_days, 30);
  EXPECT_TRUE(info_.AddConf() && info_.DelConf() && info_.ResetConf());
  EXPECT_TRUE(info_.Tagline() && info_.Extend_Chars() && info_.Keep_Non_Member());
  EXPECT_STREQ(info_.Label, "Conference");
  // Six although the packet lists three, and the walk at the end of the test finds the same six
  // records. The three members are not the packet's conferences either, as conference 5 is checked
  // to be a non-member.
  EXPECT_EQ(+info_.nConfs, 6);
  EXPECT_EQ(+info_.nMemberConfs, 3);
  EXPECT_EQ(+get_conf("DEMO", 5).member, 0);
  EXPECT_EQ(stored_name(1), "Programming");
  EXPECT_TRUE(questions_.empty());
  // Closing comes before the next run() because that clears info_.
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);

  ASSERT_EQ(run(kPacket), -1);
  EXPECT_FALSE(created_);
  EXPECT_EQ(+info_.nConfs, 6);
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(nBBSes, 1);
  t_Conf c{};
  int count = 0;
  // The BBS_ID test ends the walk if it passes on to another BBS's records.
  for (int r = SK2_GetConference("DEMO", &c, 0, 0, "", 0, 2, 5); r == 0 && std::strcmp(c.BBS_ID, "DEMO") == 0;
       r = SK2_GetConference("DEMO", &c, 0, 0, "", 0, 2, 1))
    ++count;
  EXPECT_EQ(count, 6);
}

// The packet header still says "Demo Board" in the last run, so the edited name and line count can
// come just from the stored record.
TEST_F(BbsSetupTest, KnownBbsKeepsItsStoredRecord) {
  ASSERT_EQ(run(kPacket), -1);
  info_.Max_Msg_Lines = 42;
  std::strcpy(info_.BBS_Name, "Renamed by the user");
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);
  ASSERT_EQ(run(kPacket), -1);
  EXPECT_EQ(+info_.Max_Msg_Lines, 42);
  EXPECT_STREQ(info_.BBS_Name, "Renamed by the user");
}

TEST_F(BbsSetupTest, RenameDialogAnswers) {
  ASSERT_EQ(run(kPacket), -1);
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);
  // Conference 0 keeps its name and raises no question, so the two questions belong to conferences
  // 1 and 5, in that order.
  const std::vector<PacketConf> renamed = {{0, "Main Board"}, {1, "Coding"}, {5, "Swap Shop"}};

  // Time-out and answer 4 keep the stored names.
  ASSERT_EQ(run(renamed, {-1, 3}), -1);
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0][0], "The mail packet reports conference number 1 is named Coding");
  EXPECT_EQ(questions_[0][1], "Skimbit has conference number 1 listed as Programming");
  EXPECT_EQ(questions_[0][2], "1. Rename this Conference                 ");
  EXPECT_EQ(questions_[0][3], "2. Rename ALL conferences                 ");
  EXPECT_EQ(questions_[0][4], "3. Abort PKTLOAD so you can check CONTROL.DAT");
  EXPECT_EQ(questions_[0][5], "4. Continue without any action            ");
  EXPECT_EQ(stored_name(1), "Programming");
  EXPECT_EQ(stored_name(5), "For Sale");

  // Answer 1 renames this one only.
  questions_.clear();
  ASSERT_EQ(run(renamed, {0, -1}), -1);
  // Answer 0 covers conference 1 alone: conference 5 is still asked about, and the time-out there
  // leaves "For Sale".
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(stored_name(1), "Coding");
  EXPECT_EQ(stored_name(5), "For Sale");
  // Looks the conference up by its new name, which shows that the rename reached the lookup as
  // well as the record.
  EXPECT_EQ(SK2_CheckConference("DEMO", 0, 1, "Coding", 0, 2), 0);
}

// One answer is scripted for three changed names. If the choice were forgotten after conference 0,
// the next question would get a time-out and "Programming" would stay.
TEST_F(BbsSetupTest, RenameAllAsksOnce) {
  ASSERT_EQ(run(kPacket), -1);
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);
  ASSERT_EQ(run({{0, "New Main"}, {1, "Coding"}, {5, "Swap Shop"}}, {1}), -1);
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(stored_name(0), "New Main");
  EXPECT_EQ(stored_name(1), "Coding");
  EXPECT_EQ(stored_name(5), "Swap Shop");
}

TEST_F(BbsSetupTest, AbortPostsTheNoticeAndEndsWithOne) {
  ASSERT_EQ(run(kPacket), -1);
  // Set before the close so that the next run reads it from the store and can address the notice
  // to this user.
  SK2_SetUserName(&info_, "Jane Reader", 45);
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);
  // Answer 2 is the abort choice. It gives exit code 1 and leaves the stored name as it was.
  EXPECT_EQ(run({{1, "Coding"}}, {2}), 1);
  EXPECT_EQ(stored_name(1), "Programming");

  auto m = std::make_unique<t_SK2_Msg>();
  SK2_NewMsg(m.get());
  ASSERT_EQ(SK2_ReadMessage("DEMO", m.get(), 3, 0, kPersonalConf, 1), 0);
  EXPECT_STREQ(m->To, "Jane Reader");
  EXPECT_STREQ(m->From, "PKTLOAD");
  EXPECT_STREQ(m->Subj, "** Message from PKTLOAD");  // cut to Subj_Length 25
  EXPECT_TRUE(m->Rdr_Personal());
  EXPECT_NE(+m->date_rcvd, 0);
  // The stored size leaves out the terminating null.
  EXPECT_EQ(+m->Text_size, std::strlen(m->text));
  EXPECT_EQ(std::string(m->text).substr(0, 38), "\nPlease run PKTLOAD in the interactive");
  EXPECT_EQ(+get_conf("DEMO", -4).num_msgs, 1);
}

// The steps are written out here instead of calling run(), because the label has to change between
// Prepare_BBS and the first question.
TEST_F(BbsSetupTest, TomcatLabelAppearsPaddedInTheQuestion) {
  ASSERT_EQ(run(kPacket), -1);
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);
  info_ = BBS_Config{};
  import::Packet_BBS header{"Demo Board", "", "", "", "DEMO"};
  bool created = true;
  // This checks for an empty optional, so even exit code 0 would fail here.
  ASSERT_FALSE(import::Open_Or_Create_BBS(&info_, header, 1, &created));
  ASSERT_FALSE(import::Prepare_BBS(&info_));
  std::strcpy(info_.Label, "Folder");  // set from DOOR.ID after this step
  import::Conference_Reconciler reconciler(&info_, &conference_, scripted({3}));
  ASSERT_FALSE(reconciler.Reconcile(1, "Coding"));
  ASSERT_EQ(questions_.size(), 1u);
  // The shorter label is followed by more blanks, so the choice keeps the width it has with
  // "Conference".
  EXPECT_EQ(questions_[0][2], "1. Rename this Folder                     ");
}

// A new BBS gets packet type 2. With 3 stored, the run stops with exit code 0, which is not the -1
// that means go on.
TEST_F(BbsSetupTest, NonQwkBbsEndsWithZero) {
  ASSERT_EQ(run(kPacket), -1);
  info_.Packet = 3;
  ASSERT_EQ(SK2_CloseBBS(&info_), 0);
  EXPECT_EQ(run(kPacket), 0);
}

// The identifier would lead out of the mail-base directory, so it must be refused before a
// configuration file is created there.
TEST_F(BbsSetupTest, UnusableIdentifierEndsWithFive) {
  info_ = BBS_Config{};
  bool created = false;
  import::Packet_BBS bad{"x", "", "", "", "../ESC"};
  EXPECT_EQ(import::Open_Or_Create_BBS(&info_, bad, 1, &created), 5);
  EXPECT_FALSE(std::filesystem::exists(home_ + "../ESC.CFG"));

}

TEST_F(BbsSetupTest, PurgeRemovesOldMessages) {
  ASSERT_EQ(run(kPacket), -1);
  t_Conf c = get_conf("DEMO", 0);
  c.member = 1;
  put_conf(c);
  // The record was made a member directly in the store, so the BBS's own count has to be raised by
  // hand to match.
  ++info_.nMemberConfs;
  auto m = message("DEMO", 0, 1);
  // The delete mark is set before filing, so the purge meets a message already marked in the
  // store.
  m->set_Rdr_Delete(1);
  ASSERT_EQ(file("DEMO", 0, m.get()), 0);
  ASSERT_EQ(import::Purge_Old_Messages(&info_), 0);
  EXPECT_TRUE(numbers("DEMO", 0).empty());
}

}  // namespace

namespace {

// "Sysop" sets the flag and leaves UserName alone. The sysop's own name sets it too, whatever its
// case, but is also stored. A name of 50 letters is cut to fit.
TEST(RecordUser, NameAndSysopFlag) {
  struct Case {
    const char* user;
    const char* sysop_name;
    const char* user_name;  // UserName afterwards
    bool sysop;
  };
  // Declared before the table because a row keeps a pointer into it.
  const std::string long_name(50, 'n');
  const Case cases[] = {
      {"Jane Reader", "Sys Op", "Jane Reader", false},
      {"Sysop", "Sys Op", "old name", true},  // UserName left unchanged
      {"sys op", "Sys Op", "sys op", true},
      {long_name.c_str(), "x", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    BBS_Config info{};
    std::strcpy(info.UserName, "old name");
    std::strcpy(info.SysopName, c.sysop_name);
    import::Record_User(&info, c.user);
    EXPECT_STREQ(info.UserName, c.user_name);
    EXPECT_EQ(info.Sysop(), c.sysop);
  }
}

}  // namespace
