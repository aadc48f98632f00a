// The scan summary: a scan that leaves out conferences by the summary must
// end exactly where the whole walk ends (the same messages kept, the same
// conference records, totals and reply count), over many days of adds and
// scans, and the summary must not be used once MAIL or the summary itself
// is not what the summary describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mailbase/maintenance.h"
#include "mailbase/scan_summary.h"
#include "support/mailbase_fixture.h"

namespace {

using namespace message_flags;

// Packed dates, counted from 1900 modulo 128 as the records hold them.
struct Day {
  int y, m, d;
  uint16_t packed() const { return static_cast<uint16_t>(((y - 1900) << 9) + (m << 5) + d); }
  Day plus(int days) const {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    Day r = *this;
    for (; days > 0; --days) {
      const bool leap = (r.y % 4 == 0 && r.y % 100 != 0) || r.y % 400 == 0;
      if (++r.d > len[r.m - 1] + (r.m == 2 && leap ? 1 : 0)) {
        r.d = 1;
        if (++r.m > 12) r.m = 1, ++r.y;
      }
    }
    for (; days < 0; ++days) {
      if (--r.d == 0) {
        if (--r.m == 0) r.m = 12, --r.y;
        const bool leap = (r.y % 4 == 0 && r.y % 100 != 0) || r.y % 400 == 0;
        r.d = len[r.m - 1] + (r.m == 2 && leap ? 1 : 0);
      }
    }
    return r;
  }
};

const uint16_t kConfs[] = {1, 2, 3, 4, kRepliesConf, kPersonalConf, kNoiseConf};

class ScanSummaryTest : public MailbaseTest {
 protected:
  void SetUp() override {
    MailbaseTest::SetUp();
    bbs_ = make_bbs("SCAN");
    struct Setting {
      int number, max_days;
      bool delunread;
    };
    for (const Setting& s : {Setting{1, 0, false}, Setting{2, 3, true}, Setting{3, 10, false}, Setting{4, 30, true}}) {
      add_conf(&bbs_, s.number, ("Conf " + std::to_string(s.number)).c_str());
      t_Conf c = get_conf("SCAN", s.number);
      c.max_days = static_cast<uint8_t>(s.max_days);
      c.set_delunread(s.delunread ? 1 : 0);
      put_conf(c);
    }
    MB_ScanSummaryEnable(true);
  }
  void TearDown() override {
    MB_ScanSummaryEnable(true);
    MailbaseTest::TearDown();
  }

  // A new run of a program: MAIL and AREAS closed and opened again.
  void new_run() {
    ASSERT_EQ(SK2_CloseMailbase(), 0);
    ASSERT_EQ(SK2_OpenMailbase(), 0);
  }

  // Messages of random conferences, flags and dates; fresh ones are
  // received today or later and carry no delete mark.
  void add_random(std::mt19937& rng, const Day& today, int count, bool fresh = false) {
    for (int i = 0; i < count; ++i) {
      const uint16_t conf = kConfs[rng() % std::size(kConfs)];
      auto m = message("SCAN", conf, ++number_);
      uint16_t flags = 0;
      for (uint16_t f : {Read, NewlyRead, Exported, Save, Marked, Personal})
        if (rng() % 4 == 0) flags |= f;
      if (!fresh && rng() % 25 == 0) flags |= Delete;
      m->flags = flags;
      const int pick = fresh ? 1 : static_cast<int>(rng() % 20);
      m->date_rcvd = pick == 0 ? 0 : today.plus(pick < 3 ? static_cast<int>(rng() % 5) + 1 : -static_cast<int>(rng() % 40)).packed();
      ASSERT_EQ(file("SCAN", conf, m.get()), 0);
    }
  }

  struct Outcome {
    std::map<uint16_t, std::vector<int32_t>> messages;
    std::map<int, std::vector<int>> records;  // number -> num_msgs, unread, marked
    int total = 0, personal = 0;
    uint32_t replies = 0;
    bool operator==(const Outcome&) const = default;
  };
  Outcome outcome(const BBS_Config& cfg) {
    Outcome o;
    for (uint16_t c : kConfs) {
      o.messages[c] = numbers("SCAN", c);
      const t_Conf r = get_conf("SCAN", static_cast<int16_t>(c));
      o.records[static_cast<int16_t>(c)] = {r.num_msgs, r.num_unread_msgs, r.marked_msgs};
    }
    o.total = cfg.TotalMsgCnt;
    o.personal = cfg.TotalPersCnt;
    o.replies = cfg.Rep_Cnt;
    return o;
  }

  // The scan as the import runs it, then the whole walk on what it left:
  // that walk must find nothing to delete and count the same.  Returns the
  // counts of the first scan.
  MB_ScanCounts scan_and_compare(const std::string& what) {
    const uint32_t replies_before = bbs_.Rep_Cnt;
    EXPECT_EQ(SK2_ScanMessageBase(&bbs_, 1, 1), 0);
    const MB_ScanCounts counts = MB_LastScanCounts();
    const Outcome with_summary = outcome(bbs_);
    uint32_t highest = replies_before;
    for (int32_t n : with_summary.messages.at(kRepliesConf)) highest = std::max(highest, static_cast<uint32_t>(n));
    EXPECT_EQ(with_summary.replies, highest) << what;

    BBS_Config whole = bbs_;
    MB_ScanSummaryEnable(false);
    EXPECT_EQ(SK2_ScanMessageBase(&whole, 1, 1), 0);
    MB_ScanSummaryEnable(true);
    EXPECT_TRUE(outcome(whole) == with_summary) << what;
    return counts;
  }

  BBS_Config bbs_{};
  int32_t number_ = 0;
};

// Days across the year wrap of the date field (2027 -> 2028), with adds of
// random flags and dates between the scans and a new run every day.
TEST_F(ScanSummaryTest, SameResultAsTheWholeWalkOverManyDays) {
  int skipped = 0;
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    Day today{2027, 12, 22};
    u_Today = today.packed();
    add_random(rng, today.plus(-20), 60);
    for (int day = 0; day < 16; ++day) {
      new_run();
      u_Today = today.packed();
      if (rng() % 5 == 0) add_random(rng, today, 5);  // changed before the scan: everything walked
      const std::string what = "seed " + std::to_string(seed) + " day " + std::to_string(day);
      skipped += scan_and_compare(what).skipped;
      add_random(rng, today, static_cast<int>(rng() % 30));
      today = today.plus(static_cast<int>(rng() % 3));
    }
  }
  EXPECT_GT(skipped, 0);  // the summary did its work
}

TEST_F(ScanSummaryTest, LeftOutOnlyWhileNothingElseChangedMail) {
  std::mt19937 rng(7);
  const Day today{2026, 6, 1};
  u_Today = today.packed();
  add_random(rng, today.plus(-2), 40);
  scan_and_compare("first");
  add_random(rng, today, 10, true);
  new_run();
  const int members = bbs_.nMemberConfs;
  EXPECT_EQ(scan_and_compare("unchanged").walked, 0);

  const std::string path = MB_ScanSummaryPath("SCAN");
  const std::string good = read("SCAN/SCAN.SK2");
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    std::function<void()> change;
    int walked;
  };
  const Case cases[] = {
      {"summary cut short", [&] { std::ofstream(path, std::ios::binary) << good.substr(0, good.size() - 3); }, members},
      {"summary with a byte changed",
       [&] {
         std::string bad = good;
         bad[140] ^= 1;
         std::ofstream(path, std::ios::binary) << bad;
       },
       members},
      {"summary missing", [&] { std::filesystem::remove(path); }, members},
      {"MAIL touched by another program",
       [&] {
         ASSERT_EQ(SK2_CloseMailbase(), 0);
         const auto when = std::filesystem::last_write_time(home_ + "MAIL.dat");
         std::filesystem::last_write_time(home_ + "MAIL.dat", when + std::chrono::seconds(1));
         ASSERT_EQ(SK2_OpenMailbase(), 0);
       },
       members},
      {"a message marked for deletion by another program",
       [&] {
         auto m = message("SCAN", 4, 0);
         ASSERT_EQ(SK2_ReadHeader("SCAN", m.get(), kMsgFrom, 0, 4, 1), 0);
         m->set_Rdr_Delete(1);
         ASSERT_EQ(SK2_RewriteHeader(m.get()), 0);
         new_run();  // that program's close stamps MAIL anew
       },
       members},
      {"a message filed again under its number (refused, nothing stored)",
       [&] {
         auto m = message("SCAN", 4, numbers("SCAN", 4).front());
         EXPECT_NE(file("SCAN", 4, m.get()), 0);
       },
       0},
      {"purge age of one conference changed",
       [&] {
         t_Conf c = get_conf("SCAN", 3);
         c.max_days = 2;
         put_conf(c);
       },
       1},
  };
  for (const Case& c : cases) {
    new_run();
    c.change();
    EXPECT_EQ(scan_and_compare(c.what).walked, c.walked) << c.what;
    new_run();
    EXPECT_EQ(scan_and_compare(std::string(c.what) + ", next run").walked, 0) << c.what;
  }
}

// A user calling two BBSes imports their packets in turn: a run for one
// BBS leaves the other's summary good, unless it filed messages of that
// BBS too or changed MAIL otherwise.
TEST_F(ScanSummaryTest, RunsForAnotherBbsKeepTheSummary) {
  BBS_Config other = make_bbs("OTHER");
  add_conf(&other, 1, "Other 1");
  std::mt19937 rng(11);
  const Day today{2026, 6, 1};
  u_Today = today.packed();
  add_random(rng, today.plus(-2), 40);
  scan_and_compare("first");
  const int members = bbs_.nMemberConfs;
  struct Case {
    const char* what;
    bool file_scan_message;  // the run files a message of SCAN as well
    bool rewrite;            // the run rewrites a message of OTHER
    int walked;
  };
  const Case cases[] = {
      {"a run that files messages of the other BBS only", false, false, 0},
      {"a run that files a message of this BBS too", true, false, members},
      {"a run that rewrites a message", false, true, members},
  };
  for (const Case& c : cases) {
    new_run();
    ASSERT_EQ(SK2_ScanMessageBase(&other, 1, 1), 0);  // the import for OTHER
    for (int i = 0; i < 3; ++i) {
      auto m = message("OTHER", 1, ++number_);
      m->date_rcvd = today.packed();
      ASSERT_EQ(file("OTHER", 1, m.get()), 0);
    }
    if (c.file_scan_message) add_random(rng, today, 1, true);
    if (c.rewrite) {
      auto m = message("OTHER", 1, 0);
      ASSERT_EQ(SK2_ReadHeader("OTHER", m.get(), kMsgFrom, 0, 1, 1), 0);
      m->set_Rdr_Read(1);
      ASSERT_EQ(SK2_RewriteHeader(m.get()), 0);
    }
    new_run();
    EXPECT_EQ(scan_and_compare(c.what).walked, c.walked) << c.what;
  }
}

TEST_F(ScanSummaryTest, SummaryOfAnotherBbsIsNotUsed) {
  BBS_Config other = make_bbs("OTHER");
  std::mt19937 rng(9);
  const Day today{2026, 6, 1};
  u_Today = today.packed();
  add_random(rng, today, 30);
  scan_and_compare("first");
  new_run();
  std::filesystem::copy_file(home_ + "SCAN/SCAN.SK2", home_ + "OTHER/SCAN.SK2");
  ASSERT_EQ(SK2_ScanMessageBase(&other, 1, 1), 0);
  EXPECT_EQ(MB_LastScanCounts().skipped, 0);
  EXPECT_EQ(get_conf("OTHER", kPersonalConfNumber).num_msgs, 0);
}

TEST_F(ScanSummaryTest, FileRoundTripAndRefusals) {
  MB_ScanSummary s;
  s.bbs_id = "SCAN";
  s.reference_year = 2026;
  s.stamp = std::string(108, 'x');
  s.entries.push_back({kRepliesConf, 5, 2, 1, 30, true, false, 77, 20600});
  s.entries.push_back({9, -1, 0, 0, 0, false, true, 0, INT32_MAX});
  const std::string bytes = MB_EncodeScanSummary(s);
  MB_ScanSummary back;
  ASSERT_TRUE(MB_DecodeScanSummary(bytes, &back));
  EXPECT_EQ(back.bbs_id, "SCAN");
  EXPECT_EQ(back.stamp, s.stamp);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[0].high_reply, 77u);
  EXPECT_EQ(back.entries[0].next_due, 20600);
  EXPECT_TRUE(back.entries[1].always);
  EXPECT_EQ(back.entries[1].num_msgs, -1);
  for (size_t cut : {size_t{0}, size_t{10}, bytes.size() - 1}) EXPECT_FALSE(MB_DecodeScanSummary(bytes.substr(0, cut), &back));
  std::string longer = bytes + "zz";
  EXPECT_FALSE(MB_DecodeScanSummary(longer, &back));
}

}  // namespace
