// The import of one conference into an open mail base: which index file is
// read, how its entries point into MESSAGES.DAT, member re-creation, repeated
// keys, the noise filter, the special conferences, a full disk, and the
// counters the run keeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "import/conference_import.h"
#include "import/graph.h"
#include "support/mailbase_fixture.h"
#include "packet_builder.h"
#include "platform/dir.h"
#include "store/kbase.h"
#include "support/scratch_dir.h"
#include "ui/kit.h"

namespace {

using import::Conference_Result;
using import::ImportConference;
using packet_test::Message;
using packet_test::Packet_Builder;

class Conference_Import : public MailbaseTest {
 protected:
  void SetUp() override {
    MailbaseTest::SetUp();
    work_ = home_ + "WORK/";
    ASSERT_EQ(platform::make_directory(work_), 0);
    bbs_ = make_bbs("TEST");
    std::strcpy(bbs_.UserName, "JOHN DOE");
    bbs_.Name_Length = 25;
    bbs_.Subj_Length = 25;
    msg_ = std::make_unique<t_SK2_Msg>();
  }
  void TearDown() override {
    dat_.close();
    kb::faults.reset();
    MailbaseTest::TearDown();
  }

  // Writes the packet's files into the work directory and opens MESSAGES.DAT.
  void unpack(const Packet_Builder& b) {
    dat_.close();
    ASSERT_TRUE(b.write(work_));
    ASSERT_EQ(dat_.open(work_ + "MESSAGES.DAT", platform::OpenMode::Read), 0);
    session_ = import::Import_Session{};
    session_.bbs = &bbs_;
    session_.conference = &conf_;
    session_.msg = msg_.get();
    session_.messages = &dat_;
    session_.work_dir = work_;
    session_.conference_count = 10;
    session_.today = 12345;
    session_.noise = &noise_;
    session_.user_info = &info_;
  }

  std::optional<int> import(const std::string& name, uint16_t number, Conference_Result* r = nullptr) {
    uint16_t msgs = total_msgs_, personal = total_personal_;
    auto end = ImportConference(session_, name, number, &msgs, &personal, r);
    total_msgs_ = msgs;
    total_personal_ = personal;
    return end;
  }

  // (Msg_nbr, DupNumber) of every message filed in a mail-base conference.
  std::vector<std::pair<int32_t, uint16_t>> stored(uint16_t sk_conf) {
    std::vector<std::pair<int32_t, uint16_t>> out;
    t_SK2_Msg* m = walk_.get();
    SK2_NewMsg(m);
    for (int r = SK2_ReadHeader("TEST", m, kMsgFrom, 0, sk_conf, kMsgIdxNumber); r == 0;
         r = SK2_ReadHeader("TEST", m, kMsgNext, 0, sk_conf, kMsgIdxNumber))
      out.emplace_back(int32_t{m->Msg_nbr}, uint16_t{m->DupNumber});  // copies: packed fields
    return out;
  }
  using Stored = std::vector<std::pair<int32_t, uint16_t>>;

  std::string work_;
  BBS_Config bbs_{};
  t_Conf conf_{};
  std::unique_ptr<t_SK2_Msg> msg_;
  platform::File dat_;
  import::Noise_Filter noise_;
  import::User_Info info_;
  import::Import_Session session_;
  uint16_t total_msgs_ = 0, total_personal_ = 0;
};

TEST(IndexFileName, ByConferenceName) {
  struct Case {
    const char* name;
    uint16_t number;
    const char* want;
  };
  const Case cases[] = {{"Main", 5, "005.NDX"},       {"Big", 1234, "1234.NDX"}, {"PERSONAL", 3, "PERSONAL.NDX"},
                        {"personal", 3, "PERSONAL.NDX"}, {"Reply", 7, ""},          {"REPLY", 7, ""},
                        {"Replies", 7, "007.NDX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(import::Index_File_Name(c.name, c.number), c.want);
  }
}

TEST(IndexFileName, AnyZeroPaddingAndCase) {
  // The files of the work directory -> the index file found for a
  // conference; systems of today pad the number to four digits or not at
  // all, and write names in lower case.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* conference;
    uint16_t number;
    const char* found;  // "" for none
  };
  const Case cases[] = {
      {"usual name", {"005.NDX"}, "Main", 5, "005.NDX"},
      {"no padding", {"5.NDX"}, "Main", 5, "5.NDX"},
      {"four digits, lower case", {"0005.ndx"}, "Main", 5, "0005.ndx"},
      {"mixed case", {"05.Ndx"}, "Main", 5, "05.Ndx"},
      {"conference from 1000", {"1001.ndx", "0100.ndx"}, "Chat", 1001, "1001.ndx"},
      {"the usual name first", {"0005.NDX", "005.ndx", "5.NDX"}, "Main", 5, "005.ndx"},
      {"then the shortest", {"00005.NDX", "0005.NDX"}, "Main", 5, "0005.NDX"},
      {"another number", {"050.NDX", "15.NDX", "5A.NDX", "5.NDX.BAK"}, "Main", 5, ""},
      {"PERSONAL in lower case", {"personal.ndx", "000.ndx"}, "Personal", 0, "personal.ndx"},
      {"PERSONAL has no number", {"0.NDX"}, "PERSONAL", 0, ""},
      {"REPLY never", {"007.NDX"}, "Reply", 7, ""},
      {"beyond 16 bits", {"65541.NDX"}, "Main", 5, ""},
  };
  testing_support::Scratch_Dir dir("ndxnames");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.clear();
    for (const auto& f : c.files) ASSERT_TRUE(dir.write(f, "12345"));
    std::string path;
    const int err = import::Find_Index_File(dir.path() + "/", c.conference, c.number, &path);
    if (*c.found == '\0') {
      EXPECT_NE(err, 0) << path;
    } else {
      ASSERT_EQ(err, 0);
      EXPECT_EQ(platform::base_name(path), c.found);
    }
  }
}

TEST_F(Conference_Import, MessagesOfTheIndexAreFiledWithTheirCounters) {
  Var.set_YourMail(false);  // personal mail stays in its conference here
  add_conf(&bbs_, 5, "Main");
  Packet_Builder b;
  Message m;
  m.conference = 5;
  for (long n : {101, 102, 103}) {
    m.number = n;
    m.to = n == 102 ? "JOHN DOE" : "ALL";
    b.add(m);
  }
  unpack(b);
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_EQ(r.entries, 3);
  EXPECT_EQ(r.added, 3);
  EXPECT_EQ(r.personal, 1);  // personal by its addressee, though not routed
  EXPECT_EQ(stored(5), (Stored{{101, 0}, {102, 0}, {103, 0}}));
  const t_Conf c = get_conf("TEST", 5);
  EXPECT_EQ(+c.num_msgs, 3);
  EXPECT_EQ(+c.num_unread_msgs, 3);
  EXPECT_EQ(+c.high_msg, 103u);
  EXPECT_EQ(+c.last_read, 0u);
  EXPECT_EQ(total_msgs_, 3);
  EXPECT_EQ(session_.totals.new_mail, 3);
  EXPECT_EQ(session_.totals.conferences, 1);
}

TEST_F(Conference_Import, GraphRowAndSummaryLineShowTheCounts) {
  add_conf(&bbs_, 5, "Main");
  add_conf(&bbs_, 6, "Other");
  Packet_Builder b;
  Message m;
  for (int n = 1; n <= 14; ++n) {
    m.conference = n <= 10 ? 5 : 6;
    m.number = n;
    m.to = n % 5 == 0 ? "JOHN DOE" : "ALL";
    b.add(m);
  }
  unpack(b);
  ASSERT_EQ(Graph_Open("Conference"), 0);
  EXPECT_FALSE(import("Main", 5));
  const int main_row = Graph_Current_Row();
  EXPECT_EQ(kit::row_text(main_row, 1, 4), "Main");
  EXPECT_EQ(kit::row_text(main_row, 21, 7), "  2/ 10");
  EXPECT_EQ(kit::cell(main_row, 30) & 0xFF, 0xDB);  // the personal bar over the start of the bar
  EXPECT_FALSE(import("Other", 6));
  EXPECT_EQ(Graph_Current_Row(), main_row + 1);
  EXPECT_EQ(kit::row_text(main_row + 1, 21, 7), "  0/  4");
  // Run totals on the summary line.
  EXPECT_EQ(kit::row_text(1, 46, 2), "14");
  EXPECT_EQ(kit::row_text(1, 73, 1), "2");
  Graph_Close();
}

TEST_F(Conference_Import, PersonalMailIsCountedAndRouted) {
  add_conf(&bbs_, 5, "Main");
  ASSERT_TRUE(get_conf("TEST", 5).personal());  // YourMail set in the fixture
  Packet_Builder b;
  Message m;
  m.conference = 5;
  m.number = 1;
  m.to = "JOHN DOE";
  b.add(m);
  m.number = 2;
  m.to = "OTHER";
  b.add(m);
  unpack(b);
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.personal, 1);
  EXPECT_EQ(total_personal_, 1);
  EXPECT_EQ(stored(kPersonalConf), (Stored{{1, 0}}));
  EXPECT_EQ(stored(5), (Stored{{2, 0}}));
}

TEST_F(Conference_Import, IndexEntriesPointIntoTheMessageFile) {
  add_conf(&bbs_, 5, "Main");
  Packet_Builder b;
  Message m;
  m.conference = 5;
  m.number = 11;
  const size_t first = b.add(m, false);
  m.number = 12;
  const size_t second = b.add(m, false);
  const uint32_t plain = static_cast<uint32_t>((second - 1) * 128);
  ASSERT_EQ(first, 2u);  // block 1 is the packet's own header block
  b.entry("005.NDX", first);                                   // MBF 2: offset 128
  b.raw_entry("005.NDX", {static_cast<uint8_t>(plain), static_cast<uint8_t>(plain >> 8), 0, 0, 5});  // plain offset
  b.raw_entry("005.NDX", {0, 0, 0x80, 0x82, 5});               // negative: skipped
  b.entry("005.NDX", 1);                                       // the packet's header block: unreadable
  b.entry("005.NDX", 999);                                     // beyond the file
  unpack(b);
  ASSERT_EQ(platform::rename_file(work_ + "005.NDX", work_ + "005.ndx"), 0);  // any case
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_EQ(r.entries, 5);
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(total_msgs_, 5);  // entries, not messages added
  EXPECT_EQ(stored(5), (Stored{{11, 0}, {12, 0}}));
}

TEST_F(Conference_Import, LongIndexIsReadWhole) {
  add_conf(&bbs_, 5, "Main");
  Packet_Builder b;
  Message m;
  m.conference = 5;
  m.text = "x\n";
  constexpr int kCount = 2500;  // more entries than the reader holds at once
  for (int n = 1; n <= kCount; ++n) {
    m.number = n;
    b.add(m);
  }
  unpack(b);
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_EQ(r.entries, kCount);
  EXPECT_EQ(r.added, kCount);
  const Stored s = stored(5);
  ASSERT_EQ(s.size(), static_cast<size_t>(kCount));
  for (int n = 1; n <= kCount; ++n) EXPECT_EQ(s[static_cast<size_t>(n - 1)].first, n);
}

TEST_F(Conference_Import, SkippedConferences) {
  add_conf(&bbs_, 5, "Main");
  add_conf(&bbs_, 7, "Reply");
  Packet_Builder b;
  Message m;
  m.conference = 7;
  b.add(m);
  unpack(b);
  ASSERT_EQ(platform::write_file_atomic(work_ + "REPLY.NDX", "", 0), 0);
  ASSERT_EQ(platform::make_directory(work_ + "009.NDX"), 0);  // cannot be opened as a file
  add_conf(&bbs_, 9, "Broken");
  struct Case {
    const char* name;
    uint16_t number;
    const char* log;  // expected log text, or ""
  };
  const Case cases[] = {
      {"Reply", 7, ""},         // never imported, even with 007.NDX present
      {"Main", 5, ""},          // no index file
      {"Unknown", 8, ""},       // not stored (and no index)
      {"Broken", 9, "Error encountered while processing the index file "},
      {"Your replies", kRepliesConf, "the number of a special conference, skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conference_Result r;
    EXPECT_FALSE(import(c.name, c.number, &r));
    EXPECT_FALSE(r.imported);
    if (c.log[0] != '\0') {
      EXPECT_NE(log().find(c.log), std::string::npos) << log();
    }
  }
  EXPECT_TRUE(stored(7).empty());
  EXPECT_TRUE(stored(kRepliesConf).empty());
  EXPECT_EQ(session_.totals.conferences, 0);
}

TEST_F(Conference_Import, NonMemberKeptUnderItsStoredNameGetsNoMail) {
  // Kept under its stored name (the rename was declined): the delete by the
  // packet's name finds nothing and the add collides with the stored number.
  add_conf(&bbs_, 5, "Old name", 0);
  add_conf(&bbs_, 6, "Quiet", 0);
  Packet_Builder b;
  Message m;
  m.conference = 5;
  b.add(m);
  unpack(b);
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_FALSE(r.imported);
  EXPECT_FALSE(import("Quiet", 6));  // no index file: stays as it is
  EXPECT_EQ(+get_conf("TEST", 5).member, 0);
  EXPECT_STREQ(get_conf("TEST", 5).name, "Old name");
  EXPECT_EQ(+get_conf("TEST", 6).member, 0);
  EXPECT_TRUE(stored(5).empty());
}

TEST_F(Conference_Import, NonMemberUnderThePacketsNameIsReCreated) {
  add_conf(&bbs_, 5, "Main", 0);
  const uint16_t members = bbs_.nMemberConfs;
  Packet_Builder b;
  Message m;
  m.conference = 5;
  b.add(m);
  unpack(b);
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(+get_conf("TEST", 5).member, 1);
  EXPECT_EQ(+get_conf("TEST", 5).num_msgs, 1);
  EXPECT_EQ(+bbs_.nMemberConfs, members + 1);
  // The stored BBS record counts the new member conference at once.
  BBS_Config saved{};
  ASSERT_EQ(SK2_ReadBBSConfig(&saved, "TEST"), 0);
  EXPECT_EQ(+saved.nMemberConfs, members + 1);
}

TEST_F(Conference_Import, RepeatedKeysGetTheNextDupNumber) {
  Var.set_YourMail(false);
  add_conf(&bbs_, 5, "Main");
  add_conf(&bbs_, 1, "PERSONAL");
  Packet_Builder b;
  Message m;
  m.conference = 5;
  m.number = 1;
  m.to = "JOHN DOE";
  b.add(m, true, true);  // in 005.NDX and PERSONAL.NDX
  m.number = 2;
  m.to = "ALL";
  b.add(m);
  unpack(b);
  EXPECT_FALSE(import("Main", 5));
  EXPECT_FALSE(import("PERSONAL", 1));  // stored under the header's conference 5
  EXPECT_EQ(stored(5), (Stored{{1, 0}, {1, 1}, {2, 0}}));
  EXPECT_TRUE(stored(1).empty());
  // The whole conference again: every message once more.
  EXPECT_FALSE(import("Main", 5));
  EXPECT_EQ(stored(5), (Stored{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}));
}

TEST_F(Conference_Import, NoiseIsDroppedOrKept) {
  add_conf(&bbs_, 12, "Chat");
  Packet_Builder b;
  Message m;
  m.conference = 12;
  for (int n = 1; n <= 12; ++n) {
    m.number = n;
    m.from = n % 4 == 0 ? "Bob Jones" : "Someone";
    b.add(m);
  }
  unpack(b);
  noise_.Load_Text("12 FROM bob jones\r\n");
  Conference_Result r;
  EXPECT_FALSE(import("Chat", 12, &r));
  EXPECT_EQ(r.added, 9);
  EXPECT_EQ(total_msgs_, 12);
  EXPECT_EQ(stored(12).size(), 9u);
  EXPECT_NE(log().find("Message #4 to ALL in Chat is Noise"), std::string::npos);

  session_.keep_noise = true;
  EXPECT_FALSE(import("Chat", 12, &r));
  EXPECT_EQ(r.added, 12);
  EXPECT_EQ(stored(kNoiseConf), (Stored{{4, 0}, {8, 0}, {12, 0}}));
  EXPECT_EQ(session_.totals.new_mail, 21);
}

TEST_F(Conference_Import, MessagesNamingASpecialConferenceAreSkipped) {
  add_conf(&bbs_, 5, "Main");
  Packet_Builder b;
  Message m;
  m.conference = 5;
  m.number = 1;
  b.add(m);
  for (uint16_t special : {kPersonalConf, kRepliesConf, kNoiseConf}) {
    m.conference = special;
    m.number = special;
    b.entry("005.NDX", b.add(m, false));
  }
  unpack(b);
  session_.conference_count = 300;  // the high byte counts
  Conference_Result r;
  EXPECT_FALSE(import("Main", 5, &r));
  EXPECT_EQ(r.added, 1);
  EXPECT_TRUE(stored(kRepliesConf).empty());
  EXPECT_TRUE(stored(kPersonalConf).empty());
  EXPECT_TRUE(stored(kNoiseConf).empty());
  EXPECT_NE(log().find("names special conference 65533, skipped"), std::string::npos) << log();
}

TEST_F(Conference_Import, FullDiskEndsTheRunWithTheConferenceWrittenBack) {
  add_conf(&bbs_, 5, "Main");
  Packet_Builder b;
  Message m;
  m.conference = 5;
  for (int n = 1; n <= 40; ++n) {
    m.number = n;
    m.text = std::string(static_cast<size_t>(300 + n * 50), 'x') + "\n";
    b.add(m);
  }
  unpack(b);
  kb::faults.writeFailAt = 20;  // some store write well into the import (about one per message)
  Conference_Result r;
  EXPECT_EQ(import("Main", 5, &r), import::kExitDiskFull);
  kb::faults.reset();
  EXPECT_GT(r.added, 0);
  EXPECT_LT(r.added, 40);
  EXPECT_EQ(SK2_errno, 0);  // shown and cleared by the error dialog
  // The conference record counts what was filed.
  EXPECT_EQ(+get_conf("TEST", 5).num_msgs, r.added);
  // Closed and opened again (rebuilt when needed), the files are sound and
  // hold every message that was added.
  SK2_CloseMailbase();
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  const Stored s = stored(5);
  EXPECT_GE(static_cast<long>(s.size()), r.added);
  for (long n = 1; n <= r.added; ++n) EXPECT_EQ(s[static_cast<size_t>(n - 1)].first, n);
}

}  // namespace
