// The scan and purge, the export undo, deleting a BBS's mail and
// conferences, and the rebuild of every BBS's counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mailbase/maintenance.h"
#include "support/mailbase_fixture.h"

namespace {

// The day fills the low 5 bits, the month the next 4, and the year since 1900 starts at bit 9,
// leaving it 7 bits. 15 March 2024 is (124 << 9) + (3 << 5) + 15 = 63599. The cast drops the
// year's eighth bit, so 2028 is stored as year 0 and 1 January 2028 becomes 33.
constexpr uint16_t packed(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1900) << 9) + (month << 5) + day);
}
constexpr uint16_t kToday = packed(2024, 3, 15);

// The result is second date minus first, in real days, so it turns negative when the arguments are
// swapped. From 31 December 1999 to 1 March 2000 is 1 + 31 + 29 = 61, because 2000 is a leap year.
TEST(DaysBetween, CalendarDays) {
  struct Case {
    uint16_t from, to;
    long days;
  };
  const Case cases[] = {
      {packed(2023, 12, 31), packed(2024, 1, 1), 1},
      {packed(2024, 2, 28), packed(2024, 3, 1), 2},  // leap year
      {packed(2023, 2, 28), packed(2023, 3, 1), 1},
      {packed(1999, 12, 31), packed(2000, 3, 1), 61},
      {packed(2024, 3, 15), packed(2024, 3, 10), -5},
      {kToday, kToday, 0},
      // The year field wraps after 2027: a message of December 2027 is older.
      {packed(2027, 12, 31), packed(2028, 1, 1), 1},
      {packed(2027, 12, 20), packed(2028, 1, 5), 16},
      {packed(2028, 1, 5), packed(2027, 12, 20), -16},
  };
  for (const Case& c : cases) EXPECT_EQ(MB_DaysBetween(c.from, c.to), c.days) << c.from << " " << c.to;
}

class ScanTest : public MailbaseTest {
 protected:
  void SetUp() override {
    MailbaseTest::SetUp();
    // The scan takes "today" from this global; pinning it keeps the ages in the tables below
    // independent of the real clock.
    u_Today = kToday;
    bbs_ = make_bbs("SCAN");
    add_conf(&bbs_, 1, "Keepunread");   // max_days 30, delunread off
    add_conf(&bbs_, 2, "Dropunread");   // max_days 30, delunread on
    add_conf(&bbs_, 3, "Not joined", 0);
    t_Conf c = get_conf("SCAN", 2);
    c.set_delunread(1);
    put_conf(c);
  }

  // Files one message with the given stamp and flags. The ASSERT inside only returns from this
  // helper, so the calling test goes on after a failure.
  void add(uint16_t conf, int32_t number, uint16_t date_rcvd, uint16_t flags) {
    auto m = message("SCAN", conf, number);
    m->date_rcvd = date_rcvd;
    m->flags = flags;
    ASSERT_EQ(file("SCAN", conf, m.get()), 0) << number;
  }

  bool stored(uint16_t conf, int32_t number) {
    const std::vector<int32_t> n = numbers("SCAN", conf);
    return std::find(n.begin(), n.end(), number) != n.end();
  }

  // Passed by pointer to the scan, which writes the totals and Rep_Cnt back into it.
  BBS_Config bbs_{};
};

using namespace message_flags;

// Each case becomes one message, and a single scan then judges them all. Age must exceed max_days,
// so with a limit of 30 a read message goes at 31 days and stays at 30. Save and Marked override
// both age and the delete flag. A reply that was not exported is exempt from ageing, but not from
// deletion.
TEST_F(ScanTest, PurgeRules) {
  struct Case {
    const char* what;
    uint16_t conf;
    uint16_t date_rcvd;
    uint16_t flags;
    bool kept;
  };
  // 16 days to the end of February, which has 29 in 2024, plus 15 in March.
  const uint16_t d31 = packed(2024, 2, 13);  // 31 days before 15 March 2024
  const uint16_t d30 = packed(2024, 2, 14);
  const uint16_t future = packed(2024, 4, 1);
  const Case cases[] = {
      {"read, 31 days", 1, d31, Read, false},
      {"read, 30 days", 1, d30, Read, true},
      {"read and saved, 31 days", 1, d31, Read | Save, true},
      {"read and marked, 31 days", 1, d31, Read | Marked, true},
      {"unread, 31 days, no delunread", 1, d31, 0, true},
      {"unread, 31 days, delunread", 2, d31, 0, false},
      {"newly read counts as read", 1, d31, NewlyRead, false},
      {"deleted, new", 1, kToday, Delete, false},
      {"deleted but saved", 1, kToday, Delete | Save, true},
      {"deleted but marked", 1, kToday, Delete | Marked, true},
      {"never stamped", 1, 0, Read, false},
      {"received in the future", 1, future, Read, true},
      {"reply not exported, very old", kRepliesConf, packed(2020, 1, 1), Read, true},
      {"reply exported, very old", kRepliesConf, packed(2020, 1, 1), Read | Exported, false},
      {"reply not exported, deleted", kRepliesConf, kToday, Delete, false},
  };
  int32_t number = 0;
  for (const Case& c : cases) add(c.conf, ++number, c.date_rcvd, c.flags);
  ASSERT_EQ(SK2_ScanMessageBase(&bbs_, 1, 1), 0);
  // Numbers run on across conferences, so restarting the counter and walking the table in the same
  // order finds each case's message again.
  number = 0;
  for (const Case& c : cases) EXPECT_EQ(stored(c.conf, ++number), c.kept) << c.what;
  EXPECT_NE(log().find(" Deleting 31 day old message #1 in Keepunread"), std::string::npos);
}

TEST_F(ScanTest, LastDayOfTheYearIsOneDayOldOnNewYearsDay) {
  u_Today = packed(2024, 1, 1);
  t_Conf c = get_conf("SCAN", 1);
  // With a limit of 0, an age of 1 day is too old and an age of 0 is not. The packed values of
  // these two dates differ by 130, so ages have to come from calendar days.
  c.max_days = 0;
  put_conf(c);
  add(1, 1, packed(2023, 12, 31), Read);
  add(1, 2, packed(2024, 1, 1), Read);
  ASSERT_EQ(SK2_ScanMessageBase(&bbs_, 1, 0), 0);
  EXPECT_FALSE(stored(1, 1));
  EXPECT_TRUE(stored(1, 2));
}

TEST_F(ScanTest, RecountAndTotals) {
  add(1, 1, kToday, 0);
  add(1, 2, kToday, Read | Marked);
  add(2, 3, kToday, NewlyRead);  // counted as read once purging folds it
  add(3, 4, kToday, 0);          // not joined: not visited
  auto personal = message("SCAN", 1, 5, "ALL");
  t_Conf c1 = get_conf("SCAN", 1);
  // This has to be on file before message 5 is filed: the message to "ALL" then counts under
  // conference -4 and not under conference 1.
  c1.set_all(1);
  put_conf(c1);
  ASSERT_EQ(file("SCAN", 1, personal.get()), 0);
  add(kRepliesConf, 40, kToday, 0);
  // Filed after 40 on purpose: Rep_Cnt must rise from 35 to the highest reply number, not to the
  // last one filed.
  add(kRepliesConf, 30, kToday, 0);
  bbs_.Rep_Cnt = 35;
  // Counters on file that are wrong.
  t_Conf wrong = get_conf("SCAN", 1);
  // Stored after the last filing, since filing a message also updates the counters.
  wrong.num_msgs = 99;
  put_conf(wrong);

  ASSERT_EQ(SK2_ScanMessageBase(&bbs_, 1, 1), 0);
  const t_Conf g1 = get_conf("SCAN", 1);
  // The unary plus gives gtest a promoted copy, so the macro does not bind a reference to the
  // struct field.
  EXPECT_EQ(+g1.num_msgs, 2);
  EXPECT_EQ(+g1.num_unread_msgs, 1);
  EXPECT_EQ(+g1.marked_msgs, 1);
  EXPECT_EQ(+get_conf("SCAN", 2).num_unread_msgs, 0);
  EXPECT_EQ(+get_conf("SCAN", -4).num_msgs, 1);
  EXPECT_EQ(+get_conf("SCAN", -3).num_msgs, 2);
  // Only message 1 counts: message 2 is read, message 3 was folded to read, message 4 lies in a
  // conference not joined, and message 5 goes to the personal total.
  EXPECT_EQ(+bbs_.TotalMsgCnt, 1);
  EXPECT_EQ(+bbs_.TotalPersCnt, 1);
  EXPECT_EQ(+bbs_.Rep_Cnt, 40u);

  // Without either flag nothing is recounted; the totals come from the
  // stored counters; Rep_Cnt never goes down.
  t_Conf set = get_conf("SCAN", 2);
  // A deliberately false count: the total of 8 is this 7 plus the 1 stored for conference 1, which
  // shows that no messages were counted.
  set.num_unread_msgs = 7;
  put_conf(set);
  bbs_.Rep_Cnt = 50;
  ASSERT_EQ(SK2_ScanMessageBase(&bbs_, 0, 0), 0);
  EXPECT_EQ(+bbs_.TotalMsgCnt, 8);
  EXPECT_EQ(+get_conf("SCAN", 2).num_unread_msgs, 7);
  EXPECT_EQ(+bbs_.Rep_Cnt, 50u);
  EXPECT_TRUE(stored(2, 3));
}

TEST_F(ScanTest, WalkNeverLeavesTheBbs) {
  // "SCAN2" begins with "SCAN", so a walk that runs past the last conference or compares only a
  // prefix could reach it. Its message is flagged deleted and would vanish if visited.
  BBS_Config other = make_bbs("SCAN2");
  add_conf(&other, 1, "Other one");
  auto m = message("SCAN2", 1, 1);
  m->set_Rdr_Delete(1);
  ASSERT_EQ(file("SCAN2", 1, m.get()), 0);
  bbs_.nMemberConfs = 40;  // more than are on file
  ASSERT_EQ(SK2_ScanMessageBase(&bbs_, 1, 1), 0);
  EXPECT_EQ(numbers("SCAN2", 1), (std::vector<int32_t>{1}));
}

TEST_F(ScanTest, UnmarkExportedTakesBackOneRunsMarks) {
  const uint16_t run_date = kToday;
  // Hour 10 in the packed time, where a step of 32 is one minute. The run's start is inclusive: an
  // equal or later stamp is unmarked, one minute earlier is not.
  const uint16_t run_time = (10 << 11);
  struct Case {
    int32_t number;
    uint16_t flags;
    uint16_t date;
    uint16_t time;
    bool unmarked;
  };
  const Case cases[] = {
      {1, Exported, run_date, run_time, true},
      {2, Exported, run_date, static_cast<uint16_t>(run_time + 32), true},
      {3, Exported, packed(2024, 3, 14), run_time, false},   // an earlier run
      {4, Exported, run_date, static_cast<uint16_t>(run_time - 32), false},
      {5, 0, run_date, run_time, false},                       // never exported
  };
  for (const Case& c : cases) {
    auto m = message("SCAN", kRepliesConf, c.number);
    m->flags = c.flags;
    m->date = c.date;
    m->time = c.time;
    m->date_rcvd = c.date;
    ASSERT_EQ(file("SCAN", kRepliesConf, m.get()), 0);
  }
  ASSERT_EQ(SK2_UnmarkExported(run_date, run_time, "SCAN"), 0);
  auto m = std::make_unique<t_SK2_Msg>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // One message object serves all the reads, so it is reset each time to keep the previous
    // message's fields from satisfying the checks.
    SK2_NewMsg(m.get());
    m->Conf_nbr = kRepliesConf;
    ASSERT_EQ(SK2_ReadMessage("SCAN", m.get(), 3, c.number, kRepliesConf, 1), 0);
    EXPECT_EQ(+m->Msg_nbr, c.number);
    EXPECT_EQ(m->Rdr_Exported(), (c.flags & Exported) != 0 && !c.unmarked);
    // Taking back a mark also clears the received stamp; messages left alone, including number 5
    // that was never exported, keep theirs.
    EXPECT_EQ(+m->date_rcvd, c.unmarked ? 0 : c.date);
    EXPECT_STREQ(m->text, "hello\n");
  }
}

// A run in January 2028 takes back its own marks, not those of December
// 2027, whose packed date has the larger year field.
TEST_F(ScanTest, UnmarkExportedAcrossTheYearWrap) {
  // Packed, this date is 34, 3 January 2028 is 35 and 31 December 2027 is 65439. A plain numeric
  // comparison would put the December message after the run and unmark it.
  const uint16_t run_date = packed(2028, 1, 2);
  const uint16_t run_time = (10 << 11);
  struct Case {
    int32_t number;
    uint16_t date;
    bool unmarked;
  };
  const Case cases[] = {{1, run_date, true}, {2, packed(2027, 12, 31), false}, {3, packed(2028, 1, 3), true}};
  for (const Case& c : cases) {
    auto m = message("SCAN", kRepliesConf, c.number);
    m->flags = Exported;
    m->date = c.date;
    m->time = run_time;
    m->date_rcvd = c.date;
    ASSERT_EQ(file("SCAN", kRepliesConf, m.get()), 0);
  }
  ASSERT_EQ(SK2_UnmarkExported(run_date, run_time, "SCAN"), 0);
  auto m = std::make_unique<t_SK2_Msg>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    SK2_NewMsg(m.get());
    m->Conf_nbr = kRepliesConf;
    ASSERT_EQ(SK2_ReadMessage("SCAN", m.get(), 3, c.number, kRepliesConf, 1), 0);
    EXPECT_EQ(m->Rdr_Exported(), !c.unmarked);
  }
}

TEST_F(ScanTest, DeleteMailAndAreasTouchOnlyTheBbs) {
  // No conference is added here, so the personal conference checked at the end is one that
  // make_bbs itself creates.
  make_bbs("SCAN2");
  auto keep = message("SCAN2", kRepliesConf, 1);
  ASSERT_EQ(file("SCAN2", kRepliesConf, keep.get()), 0);
  add(1, 10, kToday, 0);
  add(2, 11, kToday, 0);
  add(kRepliesConf, 12, kToday, 0);

  ASSERT_EQ(SK2_DeleteMail(&bbs_), 0);
  EXPECT_TRUE(numbers("SCAN", 1).empty());
  EXPECT_TRUE(numbers("SCAN", 2).empty());
  EXPECT_TRUE(numbers("SCAN", kRepliesConf).empty());
  EXPECT_EQ(numbers("SCAN2", kRepliesConf), (std::vector<int32_t>{1}));
  EXPECT_EQ(+get_conf("SCAN", 1).num_msgs, 1);  // counters are left alone

  ASSERT_EQ(SK2_DeleteAreas(&bbs_), 0);
  EXPECT_EQ(+bbs_.nConfs, 0);
  EXPECT_EQ(+bbs_.nMemberConfs, 0);
  t_Conf c{};
  // The lookup for the deleted BBS must fail with 101, while SCAN2's record is still found.
  EXPECT_EQ(SK2_GetConference("SCAN", &c, 0, 1, "", 0, 2, 3), 101);
  EXPECT_EQ(SK2_CheckConference("SCAN2", 0, -4, "Personal messages", 0, 2), 0);
}

TEST_F(ScanTest, RebuildMessagesRecountsEveryListedBbs) {
  add(1, 1, kToday, 0);
  t_Conf c = get_conf("SCAN", 1);
  c.num_msgs = 50;
  put_conf(c);
  // The rebuild takes no argument and works from the BBSs on file, so the configuration must be
  // stored first. Its result is likewise read back into a fresh struct, because bbs_ is not passed
  // to it.
  ASSERT_EQ(SK2_WriteBBSConfig(&bbs_), 0);
  ASSERT_EQ(SK2_RebuildMessages(), 0);
  EXPECT_EQ(+get_conf("SCAN", 1).num_msgs, 1);
  BBS_Config back{};
  ASSERT_EQ(SK2_ReadBBSConfig(&back, "SCAN"), 0);
  EXPECT_EQ(+back.TotalMsgCnt, 1);
}

}  // namespace
