// Filing messages (routing, counters, duplicates) and reading them back
// through the indexes by every mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/mailbase_fixture.h"

namespace {

// Files messages into the conferences of a BBS made for the test and reads them back through the
// key indexes. Filing may redirect a message to the personal conference and raises the counters;
// the stored keys then decide the order in which reads find it. Reads move a position in an index
// that carries over from one call to the next, so a step to the next or previous message depends
// on the call before it. A read that leaves the conference asked for returns -1.
class MessagesTest : public MailbaseTest {
 protected:
  void SetUp() override {
    MailbaseTest::SetUp();
    bbs_ = make_bbs("MSGS");
    add_conf(&bbs_, 1, "General");
    add_conf(&bbs_, 2, "Second");
  }
  BBS_Config bbs_{};
};

// Routing needs both sides to agree: a message to ALL in capitals needs the conference's all
// setting, one flagged personal needs its personal setting. A message already in the replies
// conference stays there even when both would apply.
TEST_F(MessagesTest, PersonalRouting) {
  struct Case {
    const char* name;
    const char* to;
    bool personal_flag;
    bool conf_all;
    bool conf_personal;
    uint16_t sk_conf;
    uint16_t filed_in;
  };
  const Case cases[] = {
      {"ALL with all", "ALL", false, true, false, 1, kPersonalConf},
      {"All in other case", "All", false, true, false, 1, 1},
      {"ALL without all", "ALL", false, false, true, 1, 1},
      {"personal with personal", "ME", true, false, true, 1, kPersonalConf},
      {"personal without personal", "ME", true, true, false, 1, 1},
      {"reply stays in Your replies", "ALL", true, true, true, kRepliesConf, kRepliesConf},
  };
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_Conf conf = get_conf("MSGS", 1);
    conf.set_all(c.conf_all);
    conf.set_personal(c.conf_personal);
    conf.high_msg = 0;
    const int16_t before_msgs = conf.num_msgs;
    const t_Conf personal_before = get_conf("MSGS", -4);

    auto m = message("MSGS", 1, ++number, c.to);
    m->SK_Conf = c.sk_conf;
    m->set_Rdr_Personal(c.personal_flag);
    ASSERT_EQ(SK2_AddMessageToConference(&conf, m.get()), 0);
    EXPECT_EQ(+m->SK_Conf, c.filed_in);
    EXPECT_EQ(+conf.high_msg, static_cast<uint32_t>(number));

    // The personal record is fetched again because routing counts the message there, while the
    // count of a message that is not routed is kept in conf, the caller's copy.
    const t_Conf personal_after = get_conf("MSGS", -4);
    const bool routed = c.filed_in == kPersonalConf;
    EXPECT_EQ(+personal_after.num_msgs, personal_before.num_msgs + (routed ? 1 : 0));
    EXPECT_EQ(+personal_after.num_unread_msgs, personal_before.num_unread_msgs + (routed ? 1 : 0));
    // The conference passed in counts the reply too, though that message is filed under
    // kRepliesConf; just the routed ones are left out.
    EXPECT_EQ(+conf.num_msgs, before_msgs + (routed ? 0 : 1));
    const std::vector<int32_t> filed = numbers("MSGS", c.filed_in);
    EXPECT_NE(std::find(filed.begin(), filed.end(), number), filed.end());
    EXPECT_NE(log().find(" Adding message #" + std::to_string(number) + " to " +
                         (routed ? "Personal messages" : "General")),
              std::string::npos);
  }
}

// Here the open record and the target of personal routing are the same conference; adding to it
// and then closing it must leave a single message in the stored count.
TEST_F(MessagesTest, PersonalNoticeFiledThroughTheOpenPersonalConferenceIsCountedOnce) {
  t_Conf personal = get_conf("MSGS", -4);
  auto m = message("MSGS", 0, 0, "ME");
  m->SK_Conf = kPersonalConf;
  m->set_Rdr_Personal(1);
  ASSERT_EQ(SK2_AddMessageToConference(&personal, m.get()), 0);
  ASSERT_EQ(SK2_CloseConference(&personal), 0);
  EXPECT_EQ(+get_conf("MSGS", -4).num_msgs, 1);
}

TEST_F(MessagesTest, SecondAddFailsWith128ButRaisesHighMsg) {
  auto m = message("MSGS", 1, 500);
  ASSERT_EQ(file("MSGS", 1, m.get()), 0);
  t_Conf conf = get_conf("MSGS", 1);
  // Set below 500 so that the raise can be seen: the refused duplicate leaves num_msgs alone, yet
  // high_msg goes from 10 to 500.
  conf.high_msg = 10;
  const int16_t msgs = conf.num_msgs;
  auto again = message("MSGS", 1, 500);
  EXPECT_EQ(SK2_AddMessageToConference(&conf, again.get()), -1);
  EXPECT_EQ(SK2_errno, 128);
  EXPECT_EQ(+conf.num_msgs, msgs);
  EXPECT_EQ(+conf.high_msg, 500u);
  EXPECT_NE(log().find(" Error adding message #500. Message base error code 128 on file "), std::string::npos);
  // Raising DupNumber makes the key unique again.
  again->DupNumber = 1;
  EXPECT_EQ(SK2_AddMessageToConference(&conf, again.get()), 0);
  EXPECT_EQ(numbers("MSGS", 1), (std::vector<int32_t>{500, 500}));
}

TEST_F(MessagesTest, TextSizeAndBbsAreFilledIn) {
  auto m = message("", 1, 7, "X", "line one\nline two\n");
  ASSERT_EQ(file("MSGS", 1, m.get()), 0);
  EXPECT_EQ(+m->Text_size, 18);
  EXPECT_STREQ(m->BBS, "MSGS");

  auto back = std::make_unique<t_SK2_Msg>();
  SK2_NewMsg(back.get());
  back->Conf_nbr = 1;
  ASSERT_EQ(SK2_ReadMessage("MSGS", back.get(), 3, 7, 1, 1), 0);
  EXPECT_STREQ(back->text, "line one\nline two\n");
}

TEST_F(MessagesTest, LongestTextKeepsItsTerminator) {
  auto m = message("MSGS", 1, 9);
  std::memset(m->text, 'x', kMsgTextSize - 1);
  m->text[kMsgTextSize - 1] = '\0';
  ASSERT_EQ(file("MSGS", 1, m.get()), 0);
  EXPECT_EQ(+m->Text_size, 16129);
  auto back = std::make_unique<t_SK2_Msg>();
  // SK2_NewMsg leaves the text alone, so the y bytes stay until the read; the 0 found at 16129
  // must therefore come from the read itself.
  std::memset(back.get(), 'y', sizeof(t_SK2_Msg));
  SK2_NewMsg(back.get());
  back->Conf_nbr = 1;
  ASSERT_EQ(SK2_ReadMessage("MSGS", back.get(), 3, 9, 1, 1), 0);
  EXPECT_EQ(back->text[16128], 'x');
  EXPECT_EQ(back->text[16129], '\0');
  // A header claiming more text than the record holds is refused.
  back->Text_size = 20000;
  EXPECT_EQ(SK2_ReadText(back.get()), 153);
  EXPECT_EQ(SK2_errno, 214);

  // A text size the record cannot hold is refused, never read past.
  auto over = message("MSGS", 1, 10);
  over->Text_size = 20000;
  EXPECT_EQ(file("MSGS", 1, over.get()), -1);
}

// Adds five messages in conference 1 and one in conference 2, the neighbour a walk reaches when it
// runs past the end of conference 1. The mode tests share msg_, which holds part of the key a
// search starts from.
class ReadModesTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    for (int32_t n : {10, 20, 30, 40, 50}) {
      auto m = message("MSGS", 1, n);
      ASSERT_EQ(file("MSGS", 1, m.get()), 0);
    }
    auto m = message("MSGS", 2, 5);
    ASSERT_EQ(file("MSGS", 2, m.get()), 0);
    msg_ = std::make_unique<t_SK2_Msg>();
    SK2_NewMsg(msg_.get());
  }

  // Conf_nbr is part of the key, so it is set before each search. With Conf_nbr 0 and number 0, a
  // mode 3 read starts before message 10 and lands on it.
  int read(int mode, int32_t number, uint16_t conf, uint16_t conf_nbr) {
    msg_->Conf_nbr = conf_nbr;
    return SK2_ReadHeader("MSGS", msg_.get(), mode, number, conf, 1);
  }
  std::unique_ptr<t_SK2_Msg> msg_;
};

// The steps form one walk and their order matters: "next" gives 20 because the step before it
// stopped at 10. Mode 3 finds the first key at or after the given one, so 25 gives 30. Asking for
// 99 fails in conference 1, where the following key belongs to conference 2; after conference 2 no
// key follows, and the last record, 5, is returned.
TEST_F(ReadModesTest, EveryMode) {
  struct Step {
    const char* what;
    int mode;
    int32_t number;
    uint16_t conf;
    uint16_t conf_nbr;
    int result;
    int32_t got;  // Msg_nbr read (when result is 0)
  };
  const Step steps[] = {
      {"start of conference 1", 3, 0, 1, 0, 0, 10},
      {"next", 1, 0, 1, 1, 0, 20},
      {"previous", 2, 0, 1, 1, 0, 10},
      {"at or after 25", 3, 25, 1, 1, 0, 30},
      {"last of conference 1", 4, 0, 1, 1, 0, 50},
      {"past the end of conference 1 leaves it", 3, 99, 1, 1, -1, 0},
      {"past the end of the last conference: last record", 3, 99, 2, 2, 0, 5},
      {"first of the index", 0, 0, 1, 0, 0, 10},
      {"unknown mode", 6, 0, 1, 1, -1, 0},
      {"empty conference", 3, 0, kNoiseConf, 0, -1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const int r = read(s.mode, s.number, s.conf, s.conf_nbr);
    EXPECT_EQ(r, s.result);
    if (s.result == 0) {
      EXPECT_EQ(+msg_->Msg_nbr, s.got);
    }
    // A result of -1 here means that no message fits, not that the store failed, so SK2_errno is
    // 0.
    if (s.result == -1) {
      EXPECT_EQ(SK2_errno, 0);
    }
  }
}

TEST_F(ReadModesTest, WalkStopsWhereTheConferenceEnds) {
  EXPECT_EQ(numbers("MSGS", 1), (std::vector<int32_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(numbers("MSGS", 2), (std::vector<int32_t>{5}));
  // The identifier is compared without regard to case.
  EXPECT_EQ(numbers("msgs", 2), (std::vector<int32_t>{5}));
  EXPECT_TRUE(numbers("OTHER", 1).empty());
}

TEST_F(ReadModesTest, IndexMessageMovesByPosition) {
  msg_->Conf_nbr = 1;
  msg_->Msg_nbr = 20;
  // A start of -1 searches from the message number in the record, and position 0 is the match
  // itself: counting 20, 30, 40, 50 puts position 3 at 50.
  EXPECT_EQ(SK2_IndexMessage("MSGS", msg_.get(), 1, 1, -1, 3), 0);
  EXPECT_EQ(+msg_->Msg_nbr, 50);  // fourth message at or after 20
  EXPECT_EQ(SK2_IndexMessage("MSGS", msg_.get(), 1, 1, 3, 1), 0);
  EXPECT_EQ(+msg_->Msg_nbr, 30);
  EXPECT_EQ(SK2_IndexMessage("MSGS", msg_.get(), 1, 1, 2, 2), 0);  // re-read in place
  EXPECT_EQ(+msg_->Msg_nbr, 30);
  EXPECT_EQ(SK2_IndexMessage("MSGS", msg_.get(), 1, 1, 0, 9), -1);  // runs off the conference
}

TEST_F(ReadModesTest, OtherIndexesOrderByName) {
  auto m = message("MSGS", 1, 60, "aaron");
  ASSERT_EQ(file("MSGS", 1, m.get()), 0);
  SK2_NewMsg(msg_.get());
  ASSERT_EQ(SK2_ReadHeader("MSGS", msg_.get(), 3, 0, 1, 2), 0);
  EXPECT_EQ(+msg_->Msg_nbr, 60);  // "AARON" sorts before "SOMEONE"
  ASSERT_EQ(SK2_ReadHeader("MSGS", msg_.get(), 1, 0, 1, 2), 0);
  EXPECT_EQ(+msg_->Msg_nbr, 10);
}

TEST_F(ReadModesTest, RewriteAndDelete) {
  auto m = std::make_unique<t_SK2_Msg>();
  SK2_NewMsg(m.get());
  m->Conf_nbr = 1;
  ASSERT_EQ(SK2_ReadMessage("MSGS", m.get(), 3, 30, 1, 1), 0);
  m->set_Rdr_Read(1);
  std::strcpy(m->text, "changed text\n");
  // SK2_RewriteHeader stores the text too, by its length in Text_size, so the new length is set
  // first.
  m->Text_size = static_cast<uint16_t>(std::strlen(m->text));
  ASSERT_EQ(SK2_RewriteHeader(m.get()), 0);

  auto back = std::make_unique<t_SK2_Msg>();
  SK2_NewMsg(back.get());
  back->Conf_nbr = 1;
  ASSERT_EQ(SK2_ReadMessage("MSGS", back.get(), 3, 30, 1, 1), 0);
  EXPECT_TRUE(back->Rdr_Read());
  EXPECT_STREQ(back->text, "changed text\n");

  ASSERT_EQ(SK2_DelMessage(back.get()), 0);
  EXPECT_EQ(numbers("MSGS", 1), (std::vector<int32_t>{10, 20, 40, 50}));
  // Deleting or rewriting a message that is not stored reports the store's error.
  EXPECT_EQ(SK2_DelMessage(back.get()), 101);
  EXPECT_EQ(SK2_errno, 184);
  EXPECT_EQ(SK2_RewriteHeader(back.get()), 101);
}

TEST_F(ReadModesTest, KeySearchAndKeyIndex) {
  auto m = message("MSGS", 1, 30);
  // SK2_KeySearch counts from 1, so 30 in 10, 20, 30 is 3; SK2_KeyIndex below counts from 0 and
  // reaches the same key with 2.
  EXPECT_EQ(SK2_KeySearch(m.get(), 1), 3);
  m->Msg_nbr = 31;
  EXPECT_EQ(SK2_KeySearch(m.get(), 1), -1);
  EXPECT_EQ(SK2_KeySearch(m.get(), 0), -1);
  auto first = message("MSGS", 1, 10);
  EXPECT_EQ(SK2_KeySearch(first.get(), 4), 1);

  uint8_t key[kMsgKeyBuffer] = {};
  EXPECT_EQ(SK2_KeyIndex(2, 1, key), 2);
  uint8_t expected[kMsgKeyBuffer] = {};
  ASSERT_EQ(SK2_BuildKey(m.get(), 1, expected), 0);  // Msg_nbr 31 -> compare the fixed part
  EXPECT_EQ(std::memcmp(key, expected, 10), 0);     // BBS, SK_Conf
  EXPECT_EQ(key[10], 0);
  EXPECT_EQ(key[11], 1);                            // Conf_nbr big-endian
  EXPECT_EQ(key[15], 30);                           // third key: message 30
  EXPECT_EQ(SK2_KeyIndex(50, 1, key), -1);
}

TEST_F(MessagesTest, NamesSharingTheirFirst25CharactersAreBothFiled) {
  const std::string base(25, 'N');
  // Both names shrink to the same 25 bytes in the key; the message number after them keeps the two
  // keys apart and puts 1 before 2.
  auto a = message("MSGS", 1, 1, (base + "-first").c_str());
  auto b = message("MSGS", 1, 2, (base + "-second").c_str());
  ASSERT_EQ(file("MSGS", 1, a.get()), 0);
  ASSERT_EQ(file("MSGS", 1, b.get()), 0);
  SK2_NewMsg(walk_.get());
  std::vector<int32_t> by_to;
  for (int r = SK2_ReadHeader("MSGS", walk_.get(), 3, 0, 1, 2); r == 0;
       r = SK2_ReadHeader("MSGS", walk_.get(), 1, 0, 1, 2))
    by_to.push_back(static_cast<int32_t>(walk_->Msg_nbr));
  EXPECT_EQ(by_to, (std::vector<int32_t>{1, 2}));
}

TEST_F(MessagesTest, SpecialConferencesSortAfterOrdinaryOnes) {
  add_conf(&bbs_, 65000, "High");
  auto personal = message("MSGS", 0, 1);
  personal->SK_Conf = kPersonalConf;
  ASSERT_EQ(file("MSGS", static_cast<uint16_t>(kPersonalConf), personal.get()), 0);
  auto high = message("MSGS", 65000, 2);
  ASSERT_EQ(file("MSGS", 65000, high.get()), 0);
  EXPECT_EQ(numbers("MSGS", kPersonalConf), (std::vector<int32_t>{1}));
  EXPECT_EQ(numbers("MSGS", 65000), (std::vector<int32_t>{2}));
  SK2_NewMsg(walk_.get());
  ASSERT_EQ(SK2_ReadHeader("MSGS", walk_.get(), 0, 0, 65000, 1), 0);
  EXPECT_EQ(+walk_->Msg_nbr, 2);
  // The next record is the personal message: the walk has left 65000.
  EXPECT_EQ(SK2_ReadHeader("MSGS", walk_.get(), 1, 0, 65000, 1), -1);
  // The record is filled even though the read returned -1: it now holds a message of the next
  // conference, which a caller must not take for one of 65000.
  EXPECT_EQ(+walk_->Msg_nbr, 1);
  EXPECT_EQ(+walk_->SK_Conf, kPersonalConf);
}

TEST_F(MailbaseTest, KeyIndexOnAnEmptyIndexFails) {
  uint8_t key[kMsgKeyBuffer] = {};
  EXPECT_EQ(SK2_KeyIndex(0, 1, key), -1);
}

TEST_F(MessagesTest, MessageKeysFollowTheIndexTable) {
  auto m = message("msgs", 0x0102, 0x01020304, "to name");
  m->SK_Conf = kRepliesConf;
  m->DupNumber = 7;
  uint8_t key[kMsgKeyBuffer] = {};
  ASSERT_EQ(SK2_BuildKey(m.get(), 1, key), 0);
  // Eight bytes of upper-cased BBS name padded with zeros, then SK_Conf, Conf_nbr, Msg_nbr and
  // DupNumber. The numbers go high byte first, so that comparing bytes gives numeric order: 0x0102
  // is stored as 01 02.
  const uint8_t expected[18] = {'M', 'S', 'G', 'S', 0, 0, 0, 0, 0xFF, 0xFD, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0, 7};
  EXPECT_EQ(std::memcmp(key, expected, 18), 0);
  ASSERT_EQ(SK2_BuildKey(m.get(), 2, key), 0);
  EXPECT_EQ(std::memcmp(key + 10, "TO NAME", 7), 0);
  EXPECT_EQ(key[35], 0x01);  // Msg_nbr after the 25 name bytes
  EXPECT_EQ(SK2_BuildKey(m.get(), 5, key), -1);
}

}  // namespace
