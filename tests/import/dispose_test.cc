// Packet disposal, dated packet names, the last-import stamp, the new-mail
// indicator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "import/dispose.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace import {
namespace {

const uint16_t kJune22_1993 = Packet_Date(93, 6, 22);

TEST(Dispose, DatedNames) {
  EXPECT_EQ(kJune22_1993, 47830);
  struct Case {
    const char* packet;
    uint16_t date;
    const char* want;
  };
  const Case cases[] = {
      {"/dl/MYBBS.QWK", kJune22_1993, "/dl/MY930622.QWK"},
      {"MYBBS.QWK", kJune22_1993, "MY930622.QWK"},
      {"/dl/X.QWK", Packet_Date(103, 1, 5), "/dl/X1030105.QWK"},  // year field above 99
      {"/dl.d/ABC", kJune22_1993, "/dl.d/AB930622"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packet);
    EXPECT_EQ(Dated_Packet_Name(c.packet, c.date), c.want);
  }
}

class DisposeDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.clear();
    std::filesystem::create_directory(root_ + "/dl");
    std::filesystem::create_directory(root_ + "/old");
    Write(Packet(), "packet");
  }
  void Write(const std::string& path, const std::string& text) {
    ASSERT_EQ(platform::write_file_atomic(path, text.data(), text.size()), 0);
  }
  std::string Packet() const { return root_ + "/dl/MYBBS.QWK"; }
  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root_ + dir)) out.insert(e.path().filename());
    return out;
  }
  // A copy that behaves as the copy routine does for a target that exists
  // (kept: -3) and otherwise copies; keep_newer says whether the existing
  // target counts as newer for overwrite 1.
  Copy_Function Copier(bool target_newer = false) {
    return [this, target_newer](const std::string& s, const std::string& t, int overwrite) {
      ++copies_;
      if (platform::file_exists(t) && (overwrite == 0 || target_newer)) return -3;
      std::string data;
      if (platform::read_file(s, &data) != 0) return -5;
      return platform::write_file_atomic(t, data.data(), data.size()) == 0 ? 0 : -2;
    };
  }
  testing_support::Scratch_Dir scratch_{"disptest"};
  const std::string& root_ = scratch_.path();
  int copies_ = 0;
};

TEST_F(DisposeDirs, Modes) {
  struct Case {
    unsigned mode;
    std::vector<std::string> old_before;
    bool target_newer;
    std::set<std::string> dl_after;
    std::set<std::string> old_after;
  };
  const Case cases[] = {
      {0, {}, false, {"MYBBS.QWK"}, {}},
      {7, {}, false, {"MYBBS.QWK"}, {}},
      {1, {}, false, {}, {}},
      {2, {}, false, {"MY930622.QWK"}, {}},
      {3, {}, false, {}, {"MYBBS.QWK"}},
      {3, {"MYBBS.QWK"}, true, {"MYBBS.QWK"}, {"MYBBS.QWK"}},   // newer copy kept: packet stays
      {3, {"MYBBS.QWK"}, false, {}, {"MYBBS.QWK"}},             // older copy replaced
      {4, {}, false, {}, {"MY930622.QWK"}},
      {4, {"MY930622.QWK"}, false, {}, {"MY930622.QWK", "MY930622.QW0"}},
      {4, {"MY930622.QWK", "MY930622.QW0", "MY930622.QW1"}, false, {},
       {"MY930622.QWK", "MY930622.QW0", "MY930622.QW1", "MY930622.QW2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " with " << c.old_before.size());
    SetUp();
    for (const auto& f : c.old_before) Write(root_ + "/old/" + f, "old");
    Dispose_Packet(Packet(), kJune22_1993, c.mode, root_ + "/old/", Copier(c.target_newer));
    EXPECT_EQ(Files("/dl"), c.dl_after);
    EXPECT_EQ(Files("/old"), c.old_after);
  }
}

TEST_F(DisposeDirs, AllDigitsTakenLeavesTheRenamedPacket) {
  Write(root_ + "/old/MY930622.QWK", "old");
  for (char d = '0'; d <= '9'; ++d) Write(root_ + "/old/MY930622.QW" + d, "old");
  Dispose_Packet(Packet(), kJune22_1993, 4, root_ + "/old/", Copier());
  EXPECT_EQ(copies_, 11);
  EXPECT_EQ(Files("/dl"), std::set<std::string>{"MY930622.QWK"});
}

TEST(Dispose, ImportStampNeverMovesBack) {
  const uint16_t t1430 = Packet_Time(14, 30, 0);
  const uint16_t t0900 = Packet_Time(9, 0, 0);
  struct Case {
    const char* what;
    uint16_t last_date, last_time, pkt_date, pkt_time;
    uint16_t want_date, want_time;
  };
  const Case cases[] = {
      {"older stamp advances", Packet_Date(93, 6, 1), t0900, kJune22_1993, t1430, kJune22_1993, t1430},
      {"same day, later time", kJune22_1993, t0900, kJune22_1993, t1430, kJune22_1993, t1430},
      {"same day, earlier time", kJune22_1993, t1430, kJune22_1993, t0900, kJune22_1993, t1430},
      {"older packet", kJune22_1993, t0900, Packet_Date(93, 6, 1), t1430, kJune22_1993, t0900},
      {"later date, earlier time", Packet_Date(93, 6, 1), t1430, kJune22_1993, t0900, kJune22_1993, t0900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t d = c.last_date, t = c.last_time;
    Advance_Import_Stamp(c.pkt_date, c.pkt_time, &d, &t);
    EXPECT_EQ(d, c.want_date);
    EXPECT_EQ(t, c.want_time);
  }
}

TEST(Dispose, NewMailIndicator) {
  EXPECT_EQ(New_Mail_Indicator(0, 0), 0u);
  EXPECT_EQ(New_Mail_Indicator(5, 0), 1u);
  EXPECT_EQ(New_Mail_Indicator(0, 1), 2u);
  EXPECT_EQ(New_Mail_Indicator(5, 1), 2u);
}

}  // namespace
}  // namespace import
