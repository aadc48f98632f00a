// Damaged files and hostile settings, one row each: byte surgery on a real
// mail base made by the tools, then PKTLOAD on a good packet.  Every row
// ends in its error number or a clean rebuild, never in a crash or a hang;
// every intact record is still there afterwards (counted per BBS), nothing
// outside the home, work and BBS directories is written or deleted, and the
// next run works and leaves the store sound.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "config/reader_vars.h"
#include "damage_fixture.h"
#include "platform/file.h"
#include "util/bytes.h"

namespace damage {
namespace {

namespace fs = std::filesystem;

// Header position of the k-th block of a variable-length data file.
uint32_t block_at(const std::vector<uint8_t>& b, unsigned k) {
  uint32_t at = util::get16(b.data() + 2);
  while (k--) at += 6u + util::get16(b.data() + at + 2);
  return at;
}

class DamageTable;

struct Row {
  const char* what;
  std::function<void(DamageTable*)> apply;  // the damage, done to the fresh home
  std::string control;                    // CONTROL.DAT of the packet ("" the good one)
  int code;                               // exit code expected
  const char* text;                       // expected in the log or on standard error ("" none)
  bool intact = true;                     // every record of the golden home still there
  uint64_t fileSizeLimit = 0;             // a "full disk" for writes past it
  bool nextRunWorks = true;               // the next run (plain settings) ends with 0 and a sound store
  std::function<void(DamageTable*)> after = nullptr;  // further checks
};

class DamageTable : public DamageHome {
 public:
  void Set_Work(const std::string& dir) {
    Configure([&](Reader_Vars& rv) { config::set_text(rv.Work_Directory, dir); });
  }
  void Set_Max_BBSes(int n) {
    Configure([&](Reader_Vars& rv) { rv.MaxBBSes = static_cast<int16_t>(n); });
  }
  void Poke(const std::string& file, size_t off, std::vector<uint8_t> v) {
    auto b = Bytes(file);
    ASSERT_LT(off + v.size(), b.size() + 1) << file;
    std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(off));
    Write(file, b);
  }
  void Resize(const std::string& file, size_t n) {
    auto b = Bytes(file);
    b.resize(n);
    Write(file, b);
  }
  std::string Log() const {
    std::string s;
    platform::read_file(Path("SKIMBT.LOG"), &s);
    return s;
  }
};

std::string Control_With_Extra_Conference() {
  std::string c = Control("1234,ALPHA", "2");
  size_t at = c.find("Trading\r\n") + 9;
  return c.insert(at, "9\r\nNew conference\r\n");
}

TEST_F(DamageTable, EveryRowEndsInAnErrorOrACleanRebuild) {
  const auto mail0 = Count_Mail(golden_), areas0 = Count_Areas(golden_);
  ASSERT_EQ(mail0.at("ALPHA"), kMessages);
  ASSERT_EQ(mail0.at("BETA"), kMessages);
  const std::vector<Row> rows = {
      // Store headers are outside input once a file is damaged.
      {"AREAS.dat byte 5: record length high byte", [](auto* t) { t->Poke("AREAS.dat", 5, {0x41}); }, "", 0,
       "Attempting a rebuild of AREAS."},
      {"AREAS.idx byte 130: a member header's node size", [](auto* t) { t->Poke("AREAS.idx", 130, {0x7F}); }, "",
       0, "Attempting a rebuild of AREAS."},
      {"AREAS.idx byte 190: a member header's member number", [](auto* t) { t->Poke("AREAS.idx", 190, {0xC8}); },
       "", 0, "Attempting a rebuild of AREAS."},
      // Walks end.
      {"MAIL.idx byte 4124: a key in the first leaf", [](auto* t) { t->Poke("MAIL.idx", 4124, {0x7E}); }, "", 0, ""},
      {"a message's BBS field with a byte after the identifier (a walk sent back for ever)",
       [](auto* t) {
         auto b = t->Bytes("MAIL.dat");
         b[block_at(b, 5) + 6 + 250] ^= 0x81;
         t->Write("MAIL.dat", b);
       },
       "", 0, "Attempting a rebuild of MAIL."},
      // A base closed cleanly by PKTLOAD and then changed in place by
      // another program: a message of BETA (which an import of ALPHA never
      // reads) whose subject no longer matches its index entry.  Only the
      // whole check at open finds it, however recently the base was closed.
      {"a BETA message's subject changed in place after a clean PKTLOAD run",
       [](auto* t) {
         Child_Run first = Run_Pktload(t->home_, {"-l", t->Packet()}, 30);
         ASSERT_EQ(first.code, 0) << first.err;
         ASSERT_TRUE(fs::exists(t->Path("MAIL.CLN")));
         auto b = t->Bytes("MAIL.dat");
         for (unsigned k = 0;; ++k) {
           const uint32_t at = block_at(b, k) + 6;
           ASSERT_LT(at + 255, b.size()) << "no message of BETA";
           if (std::memcmp(b.data() + at + 244, "BETA", 5) != 0) continue;
           b[at + 98] ^= 0x01;  // the subject's first character
           break;
         }
         t->Write("MAIL.dat", b);
       },
       "", 0, "MAIL is damaged: "},
      // The rebuild loses nothing it can read.
      {"MAIL.dat: bad block mark in the middle, left open by a crash",
       [](auto* t) {
         auto b = t->Bytes("MAIL.dat");
         util::put16(b.data() + block_at(b, kMessages), 0x1234);
         b[16] = 0xFF;
         t->Write("MAIL.dat", b);
       },
       "", 0, "Attempting a rebuild of MAIL."},
      {"MAIL.dat: bad block length in the middle, left open by a crash",
       [](auto* t) {
         auto b = t->Bytes("MAIL.dat");
         b[block_at(b, kMessages) + 3] ^= 0x10;
         b[16] = 0xFF;
         t->Write("MAIL.dat", b);
       },
       "", 0, "Attempting a rebuild of MAIL."},
      {"MAIL.idx missing", [](auto* t) { fs::remove(t->Path("MAIL.idx")); }, "", 0, "Attempting a rebuild of MAIL."},
      {"MAIL.idx empty", [](auto* t) { t->Resize("MAIL.idx", 0); }, "", 0, "Attempting a rebuild of MAIL."},
      {"MAIL.idx cut in half", [](auto* t) { t->Resize("MAIL.idx", t->Bytes("MAIL.idx").size() / 2); }, "", 0,
       "Attempting a rebuild of MAIL."},
      {"AREAS.idx empty", [](auto* t) { t->Resize("AREAS.idx", 0); }, "", 0, "Attempting a rebuild of AREAS."},
      {"MAIL.dat cut in the middle of a block",
       [](auto* t) {
         auto b = t->Bytes("MAIL.dat");
         t->Resize("MAIL.dat", block_at(b, kMessages) + 100);
       },
       "", 0, "Rebuild of MAIL could not recover 1 record(s)", false,
       0, true,
       [](auto* t) {
         auto m = Count_Mail(t->home_);
         EXPECT_EQ(m["ALPHA"] + m["BETA"], kMessages);  // the records before the cut
       }},
      {"MAIL.dat empty: nothing to rebuild from", [](auto* t) { t->Resize("MAIL.dat", 0); }, "", 0,
       "Nothing is left of MAIL to rebuild from", false},
      {"AREAS.dat missing, its index left", [](auto* t) { fs::remove(t->Path("AREAS.dat")); }, "", 0,
       "Nothing is left of AREAS to rebuild from", false},
      // The work directory is never the home, a parent of it or a BBS's directory.
      {"work directory is the home", [](auto* t) { t->Set_Work(t->home_ + "/"); }, "", 1,
       "cannot be used: it is the home directory", true, 0, false},
      {"work directory is the home's parent", [](auto* t) { t->Set_Work("../"); }, "", 1,
       "cannot be used: it is the home directory", true, 0, false},
      {"work directory is a BBS's directory", [](auto* t) { t->Set_Work(t->home_ + "/BETA/"); }, "", 1,
       "cannot be used: it is the directory of a BBS", true, 0, false},
      {"work directory is the root", [](auto* t) { t->Set_Work("/"); }, "", 1, "cannot be used: it is the root",
       true, 0, false},
      // The BBS record must carry the identifier it was opened by.
      {"ALPHA.CFG names ../../..",
       [](auto* t) { t->Poke("ALPHA.CFG", 81, {'.', '.', '/', '.', '.', '/', '.', '.', 0}); }, "", 5,
       "Configuration file is corrupt", true, 0, false},
      {"ALPHA.CFG with a name length of 30000",
       [](auto* t) { t->Poke("ALPHA.CFG", 240, {0x30, 0x75}); }, "", 5, "Configuration file is corrupt", true, 0,
       false},
      // Identifiers the store cannot hold are refused at the door.
      {"identifier starting with 0xFF", nullptr, Control("1234,\xff\xfe\x80"), 4, ""},
      {"identifier A..B (a path's parent inside)", nullptr, Control("1234,A..B"), 4, ""},
      {"identifier WORK", nullptr, Control("1234,WORK"), 4, "", true, 0, true,
       [](auto* t) { EXPECT_FALSE(fs::exists(t->Path("WORK.CFG"))); }},
      // The BBS list never loses an entry.
      {"first import of GAMMA killed before the list was written",
       [](auto* t) {
         auto list = t->Bytes("BBSLIST.SK2");
         Child_Run r = Run_Pktload(t->home_, {Zip(t->root_, "GAMMA.QWK", {{"CONTROL.DAT", Control("1234,GAMMA")},
                                                                     {"MESSAGES.DAT", ""}})},
                             30);
         ASSERT_EQ(r.code, 0) << r.err;
         t->Write("BBSLIST.SK2", list);  // as if the run had ended before writing it
       },
       Control("1234,GAMMA"), 0, "", true, 0, true,
       [](auto* t) {
         const auto bytes = t->Bytes("BBSLIST.SK2");
         std::string list(bytes.begin(), bytes.end());
         EXPECT_EQ(list.size(), 3u * 59);
         EXPECT_NE(list.find("GAMMA"), std::string::npos);
       }},
      {"MaxBBSes 1 with two BBSes listed", [](auto* t) { t->Set_Max_BBSes(1); }, "", 0, "", true, 0, true,
       [](auto* t) { EXPECT_EQ(t->Bytes("BBSLIST.SK2").size(), 2u * 59); }},
      {"MaxBBSes -1 with two BBSes listed", [](auto* t) { t->Set_Max_BBSes(-1); }, "", 0, "", true, 0, true,
       [](auto* t) { EXPECT_EQ(t->Bytes("BBSLIST.SK2").size(), 2u * 59); }},
      // A full disk is reported, never exit 0, and the packet stays.
      {"disk full when the index nodes are written at close", nullptr, Control_With_Extra_Conference(), 75,
       "not closed properly", true, 4096, true,
       [](auto* t) { EXPECT_TRUE(fs::exists(t->root_ + "/ALPHA.QWK")); }},
      // A conference count past the end of CONTROL.DAT stops at the end.
      {"conference count 65533 in a short CONTROL.DAT", nullptr, Control("1234,ALPHA", "65533"), 0,
       "of its 65534 conferences"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    std::ofstream(root_ + "/KEEP.TXT") << "outside the home";
    if (row.apply) row.apply(this);
    if (::testing::Test::HasFatalFailure()) return;
    const auto outside = Snapshot(root_, false);
    const auto bbsDirs = Snapshot(Path("BETA"), true);
    std::string packet = Packet(row.control);
    Child_Run r = Run_Pktload(home_, {"-l", packet}, 30, row.fileSizeLimit);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.sanitizer()) << r.err;
    EXPECT_LT(r.seconds, 20);
    EXPECT_EQ(r.code, row.code) << r.err;
    if (*row.text) {
      EXPECT_TRUE(Log().find(row.text) != std::string::npos || r.err.find(row.text) != std::string::npos)
          << Log() << r.err;
    }
    // Nothing outside the home (beside the packet) and nothing in another
    // BBS's directory was written or deleted.
    auto outsideAfter = Snapshot(root_, false);
    outsideAfter.erase(packet);
    auto outsideBefore = outside;
    outsideBefore.erase(packet);
    EXPECT_EQ(outsideAfter, outsideBefore);
    EXPECT_EQ(Snapshot(Path("BETA"), true), bbsDirs);
    if (row.intact) {
      EXPECT_EQ(Count_Mail(home_), mail0);
      auto areas = Count_Areas(home_);
      for (const auto& [id, n] : areas0) EXPECT_GE(areas[id], n) << id;
    }
    if (row.after) row.after(this);
    if (row.nextRunWorks) {
      if (row.fileSizeLimit == 0 && row.code == 0) {
        EXPECT_EQ(Check(home_, "MAIL") + Check(home_, "AREAS"), "");
      }
      Set_Work(home_ + "/WORK/");
      Child_Run next = Run_Pktload(home_, {"-l", Packet("")}, 30);
      EXPECT_EQ(next.code, 0) << next.err;
      EXPECT_EQ(Check(home_, "MAIL") + Check(home_, "AREAS"), "");
      if (row.intact) {
        EXPECT_EQ(Count_Mail(home_), mail0);
      }
    }
  }
}

}  // namespace
}  // namespace damage
