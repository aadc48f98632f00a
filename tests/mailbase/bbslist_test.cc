// The BBS list: order, capacity, lookups, updates, rebuild and write-back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "mailbase/bbslist.h"
#include "platform/file.h"
#include "support/home.h"

namespace {

class BbsListTest : public HomeTest {
 protected:
  void TearDown() override {
    MB_FreeBBSList();
    HomeTest::TearDown();
  }

  void write_cfg(const std::string& file, const char* id, const char* name, uint16_t marked = 0) {
    BBS_Config cfg{};
    std::strcpy(cfg.BBS_ID, id);
    std::strcpy(cfg.BBS_Name, name);
    cfg.Packet = 2;
    cfg.Compression_Pgm = 3;
    cfg.LastImportDate = 47830;
    cfg.set_NewNews(1);
    cfg.set_NewMail(2);
    cfg.TotalMrkdCnt = marked;
    std::ofstream(home_ + file, std::ios::binary).write(reinterpret_cast<const char*>(&cfg), sizeof cfg);
  }
};

TEST_F(BbsListTest, MissingFileIsAnEmptyList) {
  EXPECT_EQ(SK2_ReadBBSList(), 0);
  EXPECT_NE(BBSList, nullptr);
  EXPECT_EQ(SK2_InBBSList("ANY"), -1);
}

TEST_F(BbsListTest, EntriesAreSortedByNameWithoutCase) {
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  ASSERT_EQ(SK2_AddBBSList("ZETA", "Zeta BBS", 1, 2), 0);
  ASSERT_EQ(SK2_AddBBSList("ALPHA", "alpha bbs", 1, 2), 0);
  ASSERT_EQ(SK2_AddBBSList("MID", "Mid Board", 1, 2), 0);
  EXPECT_EQ(SK2_InBBSList("ALPHA"), 0);
  EXPECT_EQ(SK2_InBBSList("MID"), 1);
  EXPECT_EQ(SK2_InBBSList("ZETA"), 2);
  EXPECT_EQ(SK2_FindBBS("alpha bbs"), 0);
  // Identifiers and names are looked up exactly as stored.
  EXPECT_EQ(SK2_InBBSList("alpha"), -1);
  EXPECT_EQ(SK2_FindBBS("ALPHA BBS"), -1);
  // Adding a known identifier again changes nothing.
  EXPECT_EQ(SK2_AddBBSList("ZETA", "Other", 0, 0), 0);
  EXPECT_EQ(nBBSes, 3);
}

TEST_F(BbsListTest, LongNamesAreCutToForty) {
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  const std::string name(45, 'N');
  ASSERT_EQ(SK2_AddBBSList("LONG", name.c_str(), 0, 2), 0);
  EXPECT_EQ(std::string(BBSList[0].BBS_Name), std::string(40, 'N'));
}

TEST_F(BbsListTest, FullListRefusesWith72) {
  Var.MaxBBSes = 2;
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  ASSERT_EQ(SK2_AddBBSList("A", "A", 0, 2), 0);
  ASSERT_EQ(SK2_AddBBSList("B", "B", 0, 2), 0);
  EXPECT_EQ(SK2_AddBBSList("C", "C", 0, 2), -1);
  EXPECT_EQ(SK2_errno, 72);
  EXPECT_EQ(nBBSes, 2);
}

TEST_F(BbsListTest, WriteThenReadKeepsEntriesAndReleasesTheList) {
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  ASSERT_EQ(SK2_AddBBSList("B", "Bravo", 4, 2), 0);
  ASSERT_EQ(SK2_AddBBSList("A", "Alpha", 3, 2), 0);
  ASSERT_EQ(SK2_WriteBBSList(), 0);
  EXPECT_EQ(BBSList, nullptr);
  EXPECT_EQ(nBBSes, 0);
  const std::string data = read("BBSLIST.SK2");
  ASSERT_EQ(data.size(), 2u * 59u);
  EXPECT_EQ(data.substr(0, 5), std::string("Alpha", 5));
  EXPECT_EQ(data.substr(41, 2), std::string("A\0", 2));
  EXPECT_EQ(static_cast<uint8_t>(data[50]), 3);
  EXPECT_EQ(static_cast<uint8_t>(data[51]), 2);
  ASSERT_EQ(SK2_ReadBBSList(), 2);
  EXPECT_EQ(SK2_InBBSList("B"), 1);
  EXPECT_EQ(BBSList[1].Compression_Pgm, 4);
}

TEST_F(BbsListTest, UnloadedListIsNeverWrittenOverTheFile) {
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  ASSERT_EQ(SK2_AddBBSList("A", "Alpha", 0, 2), 0);
  ASSERT_EQ(SK2_WriteBBSList(), 0);
  // The list is gone from memory; a second write must keep the file.
  EXPECT_EQ(SK2_WriteBBSList(), 0);
  EXPECT_EQ(read("BBSLIST.SK2").size(), 59u);
}

// MaxBBSes limits the BBSes that may be created, never the entries a list
// already holds: a smaller (or zero, or negative) setting neither cuts the
// list when it is read nor when it is written back.
TEST_F(BbsListTest, ListLongerThanMaxBbsesIsKeptWhole) {
  std::string data(5 * 59, '\0');
  for (int i = 0; i < 5; ++i) data[i * 59] = static_cast<char>('A' + i);
  for (int max : {3, 1, 0, -1}) {
    SCOPED_TRACE(max);
    std::ofstream(home_ + "BBSLIST.SK2", std::ios::binary) << data;
    Var.MaxBBSes = static_cast<int16_t>(max);
    EXPECT_EQ(SK2_ReadBBSList(), 5);
    EXPECT_EQ(SK2_AddBBSList("NEW", "New Board", 0, 2), -1);  // no room for another BBS
    EXPECT_EQ(SK2_errno, 72);
    ASSERT_EQ(SK2_WriteBBSList(), 0);
    std::string back;
    ASSERT_EQ(platform::read_file(home_ + "BBSLIST.SK2", &back), 0);
    EXPECT_EQ(back.size(), data.size());
  }
}

TEST_F(BbsListTest, UpdateRefreshesInPlaceWithoutSorting) {
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  ASSERT_EQ(SK2_AddBBSList("A", "Alpha", 0, 2), 0);
  ASSERT_EQ(SK2_AddBBSList("B", "Bravo", 0, 2), 0);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, "A");
  std::strcpy(cfg.BBS_Name, "Zulu");
  cfg.LastImportDate = 1234;
  cfg.LastImportTime = 99;
  cfg.set_NewMail(2);
  cfg.set_NewReps(1);
  cfg.TotalMrkdCnt = 5;
  ASSERT_EQ(SK2_UpdateBBSList(&cfg), 0);
  EXPECT_EQ(SK2_InBBSList("A"), 0);  // name changed, position kept
  EXPECT_STREQ(BBSList[0].BBS_Name, "Zulu");
  EXPECT_EQ(+BBSList[0].LastImportDate, 1234);
  EXPECT_EQ(BBSList[0].NewMail(), 2u);
  EXPECT_TRUE(BBSList[0].NewReps());
  EXPECT_TRUE(BBSList[0].MarkedMail());
  // A BBS missing from the list (its first import was killed before the
  // list was written) gets its entry back.
  std::strcpy(cfg.BBS_ID, "NONE");
  EXPECT_EQ(SK2_UpdateBBSList(&cfg), 0);
  ASSERT_GE(SK2_InBBSList("NONE"), 0);
  EXPECT_EQ(nBBSes, 3);
}

TEST_F(BbsListTest, RebuildReadsEveryBbsConfigurationExceptTheProducts) {
  write_cfg("ZED.CFG", "ZED", "Zed Board");
  write_cfg("abc.cfg", "ABC", "Abc Board", 1);
  write_cfg("SKIMBT.CFG", "SKIMBT", "Not a BBS");
  std::ofstream(home_ + "SHORT.CFG") << "tiny";
  EXPECT_EQ(SK2_RebuildBBSList(), 2);
  EXPECT_EQ(SK2_InBBSList("ABC"), 0);
  EXPECT_EQ(SK2_InBBSList("ZED"), 1);
  EXPECT_TRUE(BBSList[0].MarkedMail());
  EXPECT_TRUE(BBSList[0].NewNews());
  EXPECT_EQ(+BBSList[1].LastImportDate, 47830);
  EXPECT_EQ(read("BBSLIST.SK2").size(), 2u * 59u);
}

TEST_F(BbsListTest, RebuildWithoutConfigurationsWritesAnEmptyList) {
  EXPECT_EQ(SK2_RebuildBBSList(), 0);
  EXPECT_TRUE(exists("BBSLIST.SK2"));
  EXPECT_EQ(read("BBSLIST.SK2").size(), 0u);
}

TEST_F(BbsListTest, UnwritableListKeepsItInMemory) {
  ASSERT_EQ(SK2_ReadBBSList(), 0);
  ASSERT_EQ(SK2_AddBBSList("A", "Alpha", 0, 2), 0);
  ASSERT_TRUE(config::set_text(Var.SK_Directory, home_ + "missing/"));
  EXPECT_EQ(SK2_WriteBBSList(), -1);
  EXPECT_NE(SK2_errno, 0);
  EXPECT_EQ(nBBSes, 1);
}

}  // namespace

namespace {

TEST_F(BbsListTest, ListThatWasNeverLoadedIsNotWritten) {
  std::ofstream(home_ + "BBSLIST.SK2", std::ios::binary) << std::string(3 * 59, 'x');
  // Added to without loading the file first: writing would lose three entries.
  ASSERT_EQ(SK2_AddBBSList("NEW", "New", 0, 2), 0);
  EXPECT_EQ(SK2_WriteBBSList(), 0);
  EXPECT_EQ(read("BBSLIST.SK2").size(), 3u * 59u);
  EXPECT_EQ(BBSList, nullptr);
}

}  // namespace
