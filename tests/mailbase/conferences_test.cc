// Conference operations: add, find, rename, delete, walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/mailbase_fixture.h"

namespace {

// Exercises conference records through the SK2_ calls, on a BBS that already holds its three
// special conferences, so counts start at 3. Adding and deleting also change the counters in bbs_,
// the BBS record in memory. Lookups name an index, which sets the key and the order, and a mode,
// which says how to read: 3 for an exact match, 5 for the first key not below the given one, 1 for
// the next. A lookup that finds no match returns 101.
class ConferencesTest : public MailbaseTest {
 protected:
  void SetUp() override {
    MailbaseTest::SetUp();
    bbs_ = make_bbs("CONFS");
  }

  // Conference numbers of the BBS in the order of index k.
  std::vector<uint16_t> walk(int k) {
    std::vector<uint16_t> out;
    t_Conf& c = walk_conf_;
    c = t_Conf{};
    // Starts at the lowest key of the BBS and steps on from there. Keys begin with the BBS
    // identifier, so the first record of another BBS marks the end; without that test the walk
    // would run on into its conferences.
    for (int r = SK2_GetConference("CONFS", &c, 0, 0, "", 0, k, 5); r == 0 && std::strcmp(c.BBS_ID, "CONFS") == 0;
         r = SK2_GetConference("CONFS", &c, 0, 0, "", 0, k, 1))
      out.push_back(static_cast<uint16_t>(c.number));
    return out;
  }

  BBS_Config bbs_{};
  t_Conf walk_conf_{};
};

// Conferences of equal rank follow their position in the file, which is why 7, added first, comes
// before 3. Three is not a member, so it raises nConfs but not nMemberConfs.
TEST_F(ConferencesTest, RankOrderOfTheSpecialConferences) {
  add_conf(&bbs_, 7, "Seven");
  add_conf(&bbs_, 3, "Three", 0);
  EXPECT_EQ(walk(1), (std::vector<uint16_t>{kPersonalConf, 7, 3, kNoiseConf, kRepliesConf}));
  // Numbers sort as unsigned: the special ones, -4, -3 and -2, become 65532, 65533 and 65534 and
  // so come last.
  EXPECT_EQ(walk(2), (std::vector<uint16_t>{3, 7, kPersonalConf, kRepliesConf, kNoiseConf}));
  EXPECT_EQ(+bbs_.nConfs, 5);
  EXPECT_EQ(+bbs_.nMemberConfs, 4);
}

TEST_F(ConferencesTest, NewConferenceTakesTheConfigurationDefaults) {
  Var.set_AllMail(true);
  Var.set_YourMail(false);
  Var.set_DelUnread(true);
  // Only the low byte reaches the conference: 0x0107 is stored as 7 days.
  Var.max_days = 0x0107;
  char name[] = "  Padded Name  ";
  ASSERT_EQ(SK2_AddConference(&bbs_, 1, name, 12, 9), 0);
  EXPECT_STREQ(name, "Padded Name");
  const t_Conf c = get_conf("CONFS", 12);
  EXPECT_STREQ(c.name, "Padded Name");
  EXPECT_TRUE(c.all());
  EXPECT_FALSE(c.personal());
  EXPECT_TRUE(c.delunread());
  EXPECT_EQ(+c.max_days, 7);
  EXPECT_EQ(+c.subnumber, 9);
  EXPECT_EQ(+c.rank, 65533);
  EXPECT_EQ(c.sort_preference, 4);
}

TEST_F(ConferencesTest, AddingTwiceKeepsOneRecord) {
  add_conf(&bbs_, 5, "Five");
  add_conf(&bbs_, 5, "Five");
  EXPECT_EQ(+bbs_.nConfs, 4);
  EXPECT_EQ(walk(2).size(), 4u);

  char blank[] = "    ";
  // A blank name fails without setting an error code, so the return value is the only sign.
  SK2_errno = 0;
  EXPECT_EQ(SK2_AddConference(&bbs_, 1, blank, 6, 0), -1);
  EXPECT_EQ(SK2_errno, 0);
}

TEST_F(ConferencesTest, KnownNumberUnderANewNameFailsWith128) {
  add_conf(&bbs_, 5, "Five");
  char other[] = "Other";
  EXPECT_EQ(SK2_AddConference(&bbs_, 1, other, 5, 0), -1);
  EXPECT_EQ(SK2_errno, 128);
  EXPECT_NE(log().find(" Error adding conference Other. Conference base error code 128 on file "),
            std::string::npos);
  EXPECT_EQ(+bbs_.nConfs, 4);
}

// 0 means number and name both match, -1 that the number is stored under another name (case
// counts), and 1 that this BBS has no such number, even if the name is known.
TEST_F(ConferencesTest, CheckConference) {
  add_conf(&bbs_, 5, "Five");
  EXPECT_EQ(SK2_CheckConference("CONFS", 0, 5, "Five", 0, 2), 0);
  EXPECT_EQ(SK2_CheckConference("CONFS", 0, 5, "five", 0, 2), -1);
  EXPECT_EQ(SK2_CheckConference("CONFS", 0, 6, "Five", 0, 2), 1);
  EXPECT_EQ(SK2_CheckConference("OTHER", 0, 5, "Five", 0, 2), 1);
}

TEST_F(ConferencesTest, RenameThroughPutConference) {
  add_conf(&bbs_, 5, "Old Name");
  t_Conf c = get_conf("CONFS", 5);
  std::memset(c.name, 0, sizeof c.name);
  std::strcpy(c.name, "New Name");
  put_conf(c);
  EXPECT_EQ(SK2_CheckConference("CONFS", 0, 5, "New Name", 0, 2), 0);
  t_Conf found{};
  EXPECT_EQ(SK2_GetConference("CONFS", &found, 0, 5, "New Name", 0, 3, 3), 0);
  // The rewrite has to move the index entry too, or the old name would still be found.
  EXPECT_EQ(SK2_GetConference("CONFS", &found, 0, 5, "Old Name", 0, 3, 3), 101);
  EXPECT_EQ(SK2_errno, 184);
  // A conference that is not stored cannot be rewritten.
  c.number = 77;
  EXPECT_EQ(SK2_PutConference(&c), -1);
}

// Deleting the member takes the counters from 5 and 4 to 4 and 3; deleting the non-member lowers
// nConfs alone, and a failed delete lowers neither.
TEST_F(ConferencesTest, DeleteLowersTheCounters) {
  add_conf(&bbs_, 5, "Member");
  add_conf(&bbs_, 6, "Reader", 0);
  t_Conf gone{};
  EXPECT_EQ(SK2_DelConference(&bbs_, &gone, 0, 5, "Member", 0), 0);
  EXPECT_EQ(+bbs_.nConfs, 4);
  EXPECT_EQ(+bbs_.nMemberConfs, 3);
  EXPECT_EQ(SK2_DelConference(&bbs_, &gone, 0, 6, "Reader", 0), 0);
  EXPECT_EQ(+bbs_.nConfs, 3);
  EXPECT_EQ(+bbs_.nMemberConfs, 3);
  EXPECT_EQ(SK2_DelConference(&bbs_, &gone, 0, 6, "Reader", 0), 101);
  EXPECT_NE(log().find(" Delete Conference error: 184 on Reader (CONFS)"), std::string::npos);
  EXPECT_EQ(+bbs_.nConfs, 3);
}

// Modes 4 and 9 return 0 yet leave the record untouched, so 0 does not prove that one was read.
TEST_F(ConferencesTest, ModesThatReadNothing) {
  t_Conf c{};
  EXPECT_EQ(SK2_GetConference("CONFS", &c, 0, 0, "", 0, 2, 4), 0);
  EXPECT_EQ(SK2_GetConference("CONFS", &c, 0, 0, "", 0, 2, 9), 0);
  EXPECT_EQ(c.BBS_ID[0], 0);
  EXPECT_EQ(SK2_GetConference("CONFS", &c, 0, 0, "", 0, 5, 3), -1);
  // Mode 6: the last conference not above the key.
  EXPECT_EQ(SK2_GetConference("CONFS", &c, 0, 65533, "", 0, 2, 6), 0);
  EXPECT_EQ(+c.number, kRepliesConf);
}

TEST_F(ConferencesTest, IndexConferenceByPosition) {
  add_conf(&bbs_, 1, "One");
  add_conf(&bbs_, 2, "Two");
  t_Conf c{};
  EXPECT_EQ(SK2_IndexConference("CONFS", &c, 0, 0, "", 0, 2, -1, 1), 0);
  EXPECT_EQ(+c.number, 2);
  EXPECT_EQ(SK2_IndexConference("CONFS", &c, 0, 0, "", 0, 2, 1, 0), 0);
  EXPECT_EQ(+c.number, 1);
  EXPECT_EQ(SK2_IndexConference("CONFS", &c, 0, 0, "", 0, 2, 3, 3), -1);
}

TEST_F(ConferencesTest, OpenAndCloseStoreTheCounters) {
  add_conf(&bbs_, 4, "Four");
  t_Conf c{};
  ASSERT_EQ(SK2_OpenConference("CONFS", &c, 4), 0);
  c.num_msgs = 12;
  SK2_SetNetwork(&c, 10);
  SK2_SetLastRead(&c, 99);
  EXPECT_EQ(SK2_GetNetwork(&c), 10);
  EXPECT_EQ(SK2_CloseConference(&c), 0);
  // The close empties the identifier, so the record has to be opened again before further use.
  EXPECT_EQ(c.BBS_ID[0], 0);
  const t_Conf back = get_conf("CONFS", 4);
  EXPECT_EQ(+back.num_msgs, 12);
  EXPECT_EQ(+back.network, 10);
  EXPECT_EQ(+back.last_read, 99u);
  EXPECT_EQ(SK2_OpenConference("CONFS", &c, 44), 101);
}

// Numbers go into keys high byte first, so that comparing bytes gives numeric order: rank 0x0102
// becomes 1, 2. The identifier fills bytes 0 to 7; in index 3 the name starts at 8 and the number
// at 28.
TEST_F(ConferencesTest, ConferenceKeysFollowTheIndexTable) {
  t_Conf c{};
  std::strcpy(c.BBS_ID, "ab");
  c.rank = 0x0102;
  c.number = 0x0304;
  std::strcpy(c.name, "Nm");
  c.member = 1;
  uint8_t key[kConfKeyBuffer] = {};
  ASSERT_EQ(SK2_BuildConfKey(&c, conferences.assignedFileNumber, 1, key), 0);
  const uint8_t rank_key[14] = {'a', 'b', 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(key, rank_key, 14), 0);  // stored case, position 0 appended
  ASSERT_EQ(SK2_BuildConfKey(&c, conferences.assignedFileNumber, 3, key), 0);
  EXPECT_EQ(std::memcmp(key + 8, "Nm\0", 3), 0);
  EXPECT_EQ(key[28], 3);
  EXPECT_EQ(key[29], 4);
  ASSERT_EQ(SK2_BuildConfKey(&c, conferences.assignedFileNumber, 4, key), 0);
  EXPECT_EQ(key[9], 1);
  EXPECT_EQ(key[10], 1);
  EXPECT_EQ(key[11], 2);
}

}  // namespace
