// Opening the mail base, and setting up, opening and closing a BBS.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "mailbase/bridge.h"
#include "support/mailbase_fixture.h"

namespace {

// Runs setup, open, close and exit on real files under home_ and checks return values, SK2_errno
// and what is left on disk. The calls share globals: Var holds the settings, BBSList and nBBSes
// the list of BBSes. Tests on MailbaseTest start with the mail base open, so one that calls
// SK2_Exit has to run SK2_Init and then SK2_OpenMailbase before it uses the mail base again.
TEST_F(MailbaseTest, OpeningInAnEmptyDirectoryCreatesBothFiles) {
  const std::string expected =
      " Could not open file MAIL. Error code 134.\n"
      " Attempting to create MAIL database.\n"
      " Could not open file AREAS. Error code 134.\n"
      " Attempting to create AREAS database.\n";
  const std::string text = log();
  EXPECT_EQ(text.substr(0, 3), "  \n");
  EXPECT_NE(text.find(" Date: "), std::string::npos);
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  for (const char* f : {"MAIL.dat", "MAIL.idx", "AREAS.dat", "AREAS.idx"}) EXPECT_TRUE(exists(f)) << f;
  EXPECT_EQ(SK2_errno, 0);

  // A second run opens them without a word.
  SK2_Exit();
  std::filesystem::remove(home_ + "SKIMBT.LOG");
  ASSERT_EQ(SK2_Init(), 0);
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  EXPECT_EQ(log().find("Could not open"), std::string::npos);
}

TEST_F(MailbaseTest, MakeBbsCreatesDirectoryRecordListEntryAndSpecialConferences) {
  BBS_Config cfg = make_bbs("NEWBBS", "New Board");
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "NEWBBS"));
  EXPECT_EQ(std::string(Message_Base_Dir), home_ + "NEWBBS");
  EXPECT_EQ(read("NEWBBS.CFG").size(), sizeof(BBS_Config));
  // The file is a raw image of the struct, so a change to the layout of BBS_Config changes the
  // format on disk.
  EXPECT_EQ(read("NEWBBS.CFG"), std::string(reinterpret_cast<const char*>(&cfg), sizeof cfg));
  EXPECT_EQ(SK2_InBBSList("NEWBBS"), 0);
  EXPECT_EQ(+cfg.nConfs, 3);
  EXPECT_EQ(+cfg.nMemberConfs, 3);

  struct Expect {
    uint16_t number;
    uint16_t rank;
    const char* name;
  };
  // Rank 0 puts the personal conference first in rank order; 65534 and 65535 keep the other two
  // behind new conferences, which get 65533.
  const Expect special[] = {{kPersonalConf, 0, "Personal messages"},
                            {kRepliesConf, 65535, "Your replies"},
                            {kNoiseConf, 65534, "Noise Filtered Mail"}};
  for (const Expect& e : special) {
    const t_Conf c = get_conf("NEWBBS", static_cast<int16_t>(e.number));
    EXPECT_STREQ(c.name, e.name);
    EXPECT_EQ(+c.rank, e.rank);
    EXPECT_EQ(+c.member, 1);
    EXPECT_EQ(c.sort_preference, 4);
    EXPECT_EQ(+c.max_days, 30);
    EXPECT_TRUE(c.personal());
  }
}

TEST_F(MailbaseTest, OpenBbsReadsTheStoredRecordAndSetsTheConfiguration) {
  BBS_Config made = make_bbs("OPENME");
  // Changed after setup and written separately, so the match below shows that the values came from
  // the file.
  made.set_Sysop(1);
  made.Max_Msg_Lines = 77;
  ASSERT_EQ(SK2_WriteBBSConfig(&made), 0);

  BBS_Config cfg{};
  ASSERT_EQ(SK2_OpenBBS(&cfg, "  OPENME  "), 0);
  EXPECT_EQ(std::memcmp(&cfg, &made, sizeof cfg), 0);
  EXPECT_STREQ(Var.ID, "OPENME");
  EXPECT_TRUE(Var.Sysop());

  BBS_Config none{};
  EXPECT_EQ(SK2_OpenBBS(&none, "NOSUCH"), -1);
  EXPECT_EQ(SK2_errno, 41);
  // A failed open still leaves the identifier in the record, so a filled BBS_ID is no sign of
  // success.
  EXPECT_STREQ(none.BBS_ID, "NOSUCH");
  // Identifiers longer than 8 characters are cut to 8, then trimmed.
  EXPECT_EQ(SK2_OpenBBS(&none, "OPENME  TOO LONG"), 0);
  // The first 8 characters are "OPENME" and two blanks, which the trim then drops.
  EXPECT_STREQ(none.BBS_ID, "OPENME");
}

TEST_F(MailbaseTest, IdentifiersThatWouldLeaveTheHomeAreRefused) {
  const char* bad[] = {"..", ".", "../X", "A/B", "A\\B", "C:X", "", "A\x01", "A\x7f"};
  for (const char* id : bad) {
    SCOPED_TRACE(id);
    BBS_Config cfg{};
    std::strcpy(cfg.BBS_ID, id);
    SK2_errno = 0;
    EXPECT_EQ(SK2_MakeBBS(&cfg), -1);
    EXPECT_NE(SK2_errno, 0);
    EXPECT_EQ(SK2_WriteBBSConfig(&cfg), -1);
    EXPECT_EQ(SK2_ReadBBSConfig(&cfg, id), -1);
  }
  EXPECT_FALSE(std::filesystem::exists(home_ + "../X.CFG"));
  EXPECT_EQ(nBBSes, 0);
  EXPECT_TRUE(MB_ValidBBSID("MY-BBS_1"));
}

TEST_F(MailbaseTest, CloseBbsWritesRecordAndListEntry) {
  BBS_Config cfg = make_bbs("CLOSE");
  // Both changes exist only in memory until the close, which has to carry them to the .CFG file
  // and the list entry.
  cfg.LastImportDate = 4242;
  cfg.set_NewMail(1);
  ASSERT_EQ(SK2_CloseBBS(&cfg), 0);
  BBS_Config back{};
  ASSERT_EQ(SK2_ReadBBSConfig(&back, "CLOSE"), 0);
  EXPECT_EQ(+back.LastImportDate, 4242);
  EXPECT_EQ(+BBSList[SK2_InBBSList("CLOSE")].LastImportDate, 4242);
  EXPECT_EQ(BBSList[SK2_InBBSList("CLOSE")].NewMail(), 1u);
  // No temporary file is left behind by the replacing write.
  for (const auto& e : std::filesystem::directory_iterator(home_))
    EXPECT_EQ(e.path().filename().string().find("CLOSE.CFG."), std::string::npos);
}

TEST_F(MailbaseTest, ExitWritesTheListAndTheConfiguration) {
  make_bbs("EXITBBS");
  ASSERT_EQ(SK2_Exit(), 0);
  EXPECT_EQ(read("BBSLIST.SK2").size(), 59u);
  EXPECT_EQ(read("CONFIG.SK2").size(), sizeof(Reader_Vars));
  ASSERT_EQ(SK2_Init(), 0);  // the fixture's TearDown exits again
  // SK2_Init alone brings the list back, before the mail base is opened.
  EXPECT_EQ(nBBSes, 1);
  ASSERT_EQ(SK2_OpenMailbase(), 0);
}

TEST_F(MailbaseTest, FullBbsListStillSetsUpTheBbs) {
  Var.MaxBBSes = 1;
  // The list is loaded again after the limit is lowered, so that it is set up under the new limit.
  MB_FreeBBSList();
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  make_bbs("FIRST");
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, "SECOND");
  // Here -1 does not mean that nothing was done: the list entry is refused, yet the .CFG file and
  // the three special conferences exist.
  EXPECT_EQ(SK2_MakeBBS(&cfg), -1);
  EXPECT_EQ(SK2_errno, 72);
  EXPECT_TRUE(exists("SECOND.CFG"));
  EXPECT_EQ(+cfg.nConfs, 3);
}

TEST(SetUserName, CutsToTheLimitAndTrimsTheEnd) {
  struct Case {
    const char* name;
    int limit;
    const char* expect;
  };
  const std::string long60(60, 'u');
  // A limit above 45 does not help: 60 characters with limit 60 are still cut to 45.
  const std::string u45(45, 'u');
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", 10, "ABCDEFGHIJ"},
      {long60.c_str(), 60, u45.c_str()},
      {"  Lead kept   ", 45, "  Lead kept"},
      {"Short", 3, "Sho"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BBS_Config cfg{};
    std::memset(cfg.UserName, 'Z', sizeof cfg.UserName);
    SK2_SetUserName(&cfg, c.name, c.limit);
    EXPECT_STREQ(cfg.UserName, c.expect);
    EXPECT_EQ(cfg.Label[0], 0);
  }
}

// 2 clears the flag although it is not zero; 3 and 2 differ in the lowest bit alone.
TEST(SetSysopFlag, SetsRecordAndConfiguration) {
  BBS_Config cfg{};
  SK2_SetSysopFlag(&cfg, 3);
  EXPECT_TRUE(cfg.Sysop());
  EXPECT_TRUE(Var.Sysop());
  SK2_SetSysopFlag(&cfg, 2);
  EXPECT_FALSE(cfg.Sysop());
  EXPECT_FALSE(Var.Sysop());
}

}  // namespace

namespace {

// A file too small for a whole record gives 40, an absent one 41.
TEST_F(MailbaseTest, ShortOrMissingConfigurationFileIsRefused) {
  std::ofstream(home_ + "SHORT.CFG", std::ios::binary) << std::string(100, 'x');
  BBS_Config cfg{};
  EXPECT_EQ(SK2_ReadBBSConfig(&cfg, "SHORT"), -1);
  EXPECT_EQ(SK2_errno, 40);
  EXPECT_EQ(SK2_ReadBBSConfig(&cfg, "ABSENT"), -1);
  EXPECT_EQ(SK2_errno, 41);
}

}  // namespace
