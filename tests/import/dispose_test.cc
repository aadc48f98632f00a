// Packet disposal, dated packet names, the last-import stamp, the new-mail
// indicator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "import/dispose.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace import {
namespace {

// Exercises what is done with a mail packet once it has been imported: building a dated file name,
// then deleting, renaming or moving the packet according to a mode number, advancing the stored
// last-import stamp, and deriving the new-mail number. The name, stamp and indicator tests are
// plain calls on values. The disposal tests work on real files in a scratch directory, with the
// packet in /dl and earlier mail in /old, and judge the result by the names, contents and file
// times left behind. Dates travel as packed 16-bit numbers, and this one is shared by the tests.
const uint16_t kJune22_1993 = Packet_Date(93, 6, 22);

TEST(Dispose, DatedNames) {
  // The year sits above bit 9, the month above bit 5 and the day in the low bits: 93 * 512 + 6 *
  // 32 + 22 = 47616 + 192 + 22 = 47830.
  EXPECT_EQ(kJune22_1993, 47830);
  struct Case {
    const char* packet;
    uint16_t date;
    const char* want;
  };
  // The year field counts from 1900 modulo 128: 103 is 2003, 126 is 2026,
  // 0 is 2028 (read in the window that ends 20 years after 2026).
  const Case cases[] = {
      {"/dl/MYBBS.QWK", kJune22_1993, "/dl/MY930622.QWK"},
      {"MYBBS.QWK", kJune22_1993, "MY930622.QWK"},
      {"/dl/X.QWK", Packet_Date(103, 1, 5), "/dl/X030105.QWK"},
      {"/dl/MYBBS.QWK", Packet_Date(126, 12, 16), "/dl/MY261216.QWK"},
      {"/dl/MYBBS.QWK", Packet_Date(127, 12, 31), "/dl/MY271231.QWK"},
      {"/dl/MYBBS.QWK", Packet_Date(0, 2, 29), "/dl/MY280229.QWK"},
      {"/dl/MYBBS.QWK", Packet_Date(100, 1, 1), "/dl/MY000101.QWK"},
      {"/dl.d/ABC", kJune22_1993, "/dl.d/AB930622"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // The expected name keeps at most two characters of the old one, adds yymmdd and then the
    // extension, so MYBBS.QWK becomes MY930622.QWK and the one-letter X becomes X930622-style. A
    // dot in the directory part, as in /dl.d/ABC, must not be taken for the start of an extension.
    // The year 2026 is passed in rather than read from the clock, which keeps the window for the
    // 7-bit year fixed.
    EXPECT_EQ(DatedPacketName(c.packet, c.date, 2026), c.want);
  }
}

class DisposeDirs : public ::testing::Test {
 protected:
  static constexpr std::time_t kPacketTime = 1000000000;

  // Also called from inside the test bodies, so it has to bring a used directory back to the
  // starting state: both directories empty except for the packet. create_directory makes just the
  // last path component, so the scratch root must still exist after clear().
  void SetUp() override {
    scratch_.clear();
    std::filesystem::create_directory(root_ + "/dl");
    std::filesystem::create_directory(root_ + "/old");
    Write(Packet(), "packet", kPacketTime);
  }
  void Write(const std::string& path, const std::string& text, std::time_t when) {
    ASSERT_EQ(platform::write_file_atomic(path, text.data(), text.size()), 0);
    // Set after the contents, because writing the file gives it the current time.
    ASSERT_EQ(platform::set_file_time(path, when), 0);
  }
  std::string Packet() const { return root_ + "/dl/MYBBS.QWK"; }
  std::set<std::string> Files(const std::string& dir) const {
    // Directory iteration has no defined order; a set makes the comparison independent of it.
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root_ + dir)) out.insert(e.path().filename());
    return out;
  }
  std::string Text(const std::string& path) const {
    std::string data;
    platform::read_file(root_ + path, &data);
    return data;
  }
  testing_support::Scratch_Dir scratch_{"disptest"};
  // Must stay declared after scratch_, since members are initialised in declaration order.
  const std::string& root_ = scratch_.path();
};

TEST_F(DisposeDirs, Modes) {
  struct Case {
    unsigned mode;
    std::vector<std::string> dl_before;   // besides the packet
    std::vector<std::string> old_before;
    std::time_t old_time;                 // of the files already in /old
    std::set<std::string> dl_after;
    std::set<std::string> old_after;
    const char* packet_copy;              // file of /old that must hold the packet
  };
  const std::time_t newer = kPacketTime + 60, older = kPacketTime - 60;
  // Mode 1 deletes the packet, 2 gives it the dated name in place, 3 moves it to /old under its
  // own name, and 4 gives it the dated name and then moves it; 0 and 7 leave it alone. In mode 3 a
  // copy in /old gives way only if it is older than the packet, so equal times keep the packet in
  // /dl. In mode 4 a taken name in /old leads to the extensions QW0, QW1 and so on, whatever the
  // times. A dated name already taken in /dl stops modes 2 and 4 before anything moves.
  const Case cases[] = {
      {0, {}, {}, 0, {"MYBBS.QWK"}, {}, nullptr},
      {7, {}, {}, 0, {"MYBBS.QWK"}, {}, nullptr},
      {1, {}, {}, 0, {}, {}, nullptr},
      {2, {}, {}, 0, {"MY930622.QWK"}, {}, nullptr},
      // An earlier packet of the same day already has the dated name.
      {2, {"MY930622.QWK"}, {}, 0, {"MYBBS.QWK", "MY930622.QWK"}, {}, nullptr},
      {3, {}, {}, 0, {}, {"MYBBS.QWK"}, "/old/MYBBS.QWK"},
      {3, {}, {"MYBBS.QWK"}, newer, {"MYBBS.QWK"}, {"MYBBS.QWK"}, nullptr},   // newer copy kept
      {3, {}, {"MYBBS.QWK"}, kPacketTime, {"MYBBS.QWK"}, {"MYBBS.QWK"}, nullptr},
      {3, {}, {"MYBBS.QWK"}, older, {}, {"MYBBS.QWK"}, "/old/MYBBS.QWK"},   // older copy replaced
      {4, {}, {}, 0, {}, {"MY930622.QWK"}, "/old/MY930622.QWK"},
      {4, {}, {"MY930622.QWK"}, older, {}, {"MY930622.QWK", "MY930622.QW0"}, "/old/MY930622.QW0"},
      {4, {}, {"MY930622.QWK", "MY930622.QW0", "MY930622.QW1"}, newer, {},
       {"MY930622.QWK", "MY930622.QW0", "MY930622.QW1", "MY930622.QW2"}, "/old/MY930622.QW2"},
      {4, {"MY930622.QWK"}, {}, 0, {"MYBBS.QWK", "MY930622.QWK"}, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " with " << c.dl_before.size() << "+"
                                      << c.old_before.size());
    SetUp();
    for (const auto& f : c.dl_before) Write(root_ + "/dl/" + f, "earlier", kPacketTime);
    for (const auto& f : c.old_before) Write(root_ + "/old/" + f, "old", c.old_time);
    DisposePacket(Packet(), kJune22_1993, c.mode, root_ + "/old/");
    EXPECT_EQ(Files("/dl"), c.dl_after);
    EXPECT_EQ(Files("/old"), c.old_after);
    // A rename onto an existing dated name would leave the right set of names but lose this
    // earlier packet.
    for (const auto& f : c.dl_before) EXPECT_EQ(Text("/dl/" + f), "earlier");
    if (c.packet_copy) {
      // With an older MYBBS.QWK in /old the names are the same before and after, so the contents
      // show whether it was replaced. The file time must survive the move too.
      EXPECT_EQ(Text(c.packet_copy), "packet");
      std::time_t t = 0;
      EXPECT_EQ(platform::file_mtime(root_ + c.packet_copy, &t), 0);
      EXPECT_EQ(t, kPacketTime);
    }
  }
}

TEST_F(DisposeDirs, NothingMovesWhereTheCopyCannotGo) {
  // All eleven names taken: the renamed packet stays.
  Write(root_ + "/old/MY930622.QWK", "old", kPacketTime);
  for (char d = '0'; d <= '9'; ++d) Write(root_ + "/old/MY930622.QW" + d, "old", kPacketTime);
  DisposePacket(Packet(), kJune22_1993, 4, root_ + "/old/");
  // Mode 4 renames before it looks for a free name in /old, so the packet ends up under its dated
  // name in /dl even though the move fails.
  EXPECT_EQ(Files("/dl"), std::set<std::string>{"MY930622.QWK"});
  EXPECT_EQ(Text("/old/MY930622.QW9"), "old");

  // No old-mail directory at all.
  for (unsigned mode : {3u, 4u}) {
    SCOPED_TRACE(mode);
    SetUp();
    DisposePacket(Packet(), kJune22_1993, mode, root_ + "/missing/");
    // Mode 3 has not touched the name when the move fails, whereas mode 4 has already done its
    // rename.
    EXPECT_EQ(Files("/dl"), std::set<std::string>{mode == 3 ? "MYBBS.QWK" : "MY930622.QWK"});
  }
}

TEST(Dispose, ImportStampNeverMovesBack) {
  const uint16_t t1430 = Packet_Time(14, 30, 0);
  const uint16_t t0900 = Packet_Time(9, 0, 0);
  struct Case {
    const char* what;
    uint16_t last_date, last_time, pkt_date, pkt_time;
    uint16_t want_date, want_time;
  };
  // Date and time advance as a pair: the time decides only between equal dates, and a later date
  // brings its own time even if that is earlier in the day. Packed dates cannot be compared as
  // plain numbers, since 1 January 2028 packs as 33 and 31 December 2027 as 65439. A stored date
  // of 0 has to count as never imported; read as a year field it would mean 2028 and hold back the
  // 1993 packet.
  const Case cases[] = {
      {"older stamp advances", Packet_Date(93, 6, 1), t0900, kJune22_1993, t1430, kJune22_1993, t1430},
      {"same day, later time", kJune22_1993, t0900, kJune22_1993, t1430, kJune22_1993, t1430},
      {"same day, earlier time", kJune22_1993, t1430, kJune22_1993, t0900, kJune22_1993, t1430},
      {"older packet", kJune22_1993, t0900, Packet_Date(93, 6, 1), t1430, kJune22_1993, t0900},
      {"later date, earlier time", Packet_Date(93, 6, 1), t1430, kJune22_1993, t0900, kJune22_1993, t0900},
      {"never imported", 0, 0, kJune22_1993, t0900, kJune22_1993, t0900},
      // The year field wraps after 2027 (128 packs as 0).
      {"into 2028", Packet_Date(127, 12, 31), t1430, Packet_Date(128, 1, 1), t0900, Packet_Date(128, 1, 1), t0900},
      {"December 2027 after January 2028", Packet_Date(128, 1, 1), t0900, Packet_Date(127, 12, 31), t1430,
       Packet_Date(128, 1, 1), t0900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t d = c.last_date, t = c.last_time;
    Advance_Import_Stamp(c.pkt_date, c.pkt_time, &d, &t, 2027);
    EXPECT_EQ(d, c.want_date);
    EXPECT_EQ(t, c.want_time);
  }
}

TEST(Dispose, NewMailIndicator) {
  EXPECT_EQ(New_Mail_Indicator(0, 0), 0u);
  EXPECT_EQ(New_Mail_Indicator(5, 0), 1u);
  EXPECT_EQ(New_Mail_Indicator(0, 1), 2u);
  // A nonzero second argument outranks the first, so the result is 2 and not a sum of 3.
  EXPECT_EQ(New_Mail_Indicator(5, 1), 2u);
}

}  // namespace
}  // namespace import
