// The store bridge: reads by mode, a damaged file at open, a file that
// cannot be created, and write failures while filing (disk full).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "mailbase/bridge.h"
#include "mailbase/close_stamp.h"
#include "mailbase/reader_link.h"
#include "mailbase/maintenance.h"
#include "mailbase/readonly.h"
#include "store/check.h"
#include "store/kbase.h"
#include "support/mailbase_fixture.h"

namespace {

TEST_F(MailbaseTest, ReadRecByMode) {
  BBS_Config cfg = make_bbs("READREC");
  const int number_key = conferences.assignedFileNumber + 2;
  t_Conf buf{};
  struct Step {
    int mode;
    uint16_t number;  // key for modes 3 and 5
    int result;
    uint16_t got;
  };
  const Step steps[] = {
      {0, 0, 0, kPersonalConf},  {1, 0, 0, kRepliesConf}, {2, 0, 0, kPersonalConf}, {4, 0, 0, kNoiseConf},
      {3, kRepliesConf, 0, kRepliesConf}, {5, 1, 0, kPersonalConf}, {3, 1, 101, 0},  {7, 0, -1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    if (s.mode == 3 || s.mode == 5) {
      // Key and record share the buffer: the Number key at its start.
      std::memset(&buf, 0, sizeof buf);
      std::memcpy(&buf, "READREC", 7);
      reinterpret_cast<uint8_t*>(&buf)[8] = static_cast<uint8_t>(s.number >> 8);
      reinterpret_cast<uint8_t*>(&buf)[9] = static_cast<uint8_t>(s.number);
    }
    EXPECT_EQ(KBase_ReadRec(&buf, s.mode, number_key), s.result);
    if (s.result == 0) {
      EXPECT_EQ(+buf.number, s.got);
    }
    if (s.result == 101) {
      EXPECT_EQ(SK2_errno, 184);
    }
  }
  (void)cfg;
}

TEST_F(MailbaseTest, DiskFullWhileFilingIsReportedAs75) {
  BBS_Config cfg = make_bbs("FULL");
  add_conf(&cfg, 1, "One");
  t_Conf conf = get_conf("FULL", 1);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "write fails" : "seek fails");
    auto m = message("FULL", 1, 10 + which);
    kb::faults.reset();
    if (which == 0) kb::faults.writeFailAt = 1;
    else kb::faults.seekFailAt = 1;
    EXPECT_EQ(SK2_AddMessageToConference(&conf, m.get()), -1);
    kb::faults.reset();
    EXPECT_EQ(SK2_errno, 75);
    EXPECT_EQ(+conf.num_msgs, 0);
    EXPECT_NE(log().find(" Error adding message #" + std::to_string(10 + which) + ". Message base error code "),
              std::string::npos);
  }
  // The store is still usable afterwards.
  auto m = message("FULL", 1, 12);
  EXPECT_EQ(SK2_AddMessageToConference(&conf, m.get()), 0);
}

class BridgeTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    ASSERT_EQ(SK2_Init(), 0);
  }
  void TearDown() override {
    KBase_EndProcess = saved_end_;
    SK2_Exit();
    MB_FreeBBSList();
    HomeTest::TearDown();
  }
  void (*saved_end_)(int) = KBase_EndProcess;
};

int g_end_code = -1;
void record_end(int code) { g_end_code = code; }

TEST_F(BridgeTest, MissingFileThatCannotBeCreatedEndsTheRun) {
  IsamFileDef def{};
  MB_FillConfDef(&def);
  def.fileName = "nodir/AREAS";
  g_end_code = -1;
  KBase_EndProcess = record_end;
  EXPECT_EQ(KBase_OpenFile(&def), -1);
  EXPECT_EQ(g_end_code, 1);
  EXPECT_NE(log().find(" Could not create nodir/AREAS. Error code "), std::string::npos) << log();
}

TEST_F(BridgeTest, DamagedFileIsRebuiltAndKeepsItsRecords) {
  struct Case {
    const char* what;
    uint8_t flag;  // update flag written into the data file's header
    int mapped;    // the open error as logged
  };
  const Case cases[] = {{"left open by a crash", 0xFF, 136}, {"compacted", 0x63, 137}};
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, "KEEP");
  cfg.Packet = 2;
  ASSERT_EQ(SK2_MakeBBS(&cfg), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SK2_CloseMailbase();
    {
      std::fstream f(home_ + "AREAS.dat", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(16);
      f.put(static_cast<char>(c.flag));
    }
    std::filesystem::remove(home_ + "SKIMBT.LOG");
    ASSERT_EQ(SK2_OpenMailbase(), 0);
    const std::string text = log();
    EXPECT_NE(text.find(" Could not open file AREAS. Error code " + std::to_string(c.mapped) + ".\n"
                        " Attempting a rebuild of AREAS.\n"
                        " Rebuild was successful.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(SK2_CheckConference("KEEP", 0, -3, "Your replies", 0, 2), 0);
  }
  SK2_CloseMailbase();
  for (const char* base : {"MAIL", "AREAS"}) EXPECT_TRUE(kb::check_files(home_ + base, kb::known_definition(base)).ok()) << base;
}

// After our own clean close the whole check of a pair is left out while its
// files are exactly as the close stamp recorded them.  The damage here (a
// record whose key is missing from its index) is found only by that check,
// so a rebuild shows the check ran.  "Stamped" rows write the stamp again
// after the damage, as our close would: only the row's own change to the
// stamp or the file then decides.  The status change time shows a write
// even when the length and modification time are put back; only a change
// of the system clock or a write to the raw disk would pass unseen.
TEST_F(BridgeTest, CloseStampLeavesOutTheWholeCheckOnlyForUntouchedFiles) {
  struct Case {
    const char* what;
    std::function<void(const std::string& home)> after;  // done after the byte is changed
    bool checked;
  };
  auto put_back_time = [](const std::string& path, const timespec& mtime) {
    const timespec times[2] = {mtime, mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  auto stamp = [](const std::string& h) { ASSERT_EQ(MB_WriteCloseStamp(h + "AREAS"), 0); };
  struct stat dat_was {};
  const Case cases[] = {
      {"byte changed", [](const std::string&) {}, true},
      {"byte changed, length and modification time put back",
       [&](const std::string& h) { put_back_time(h + "AREAS.dat", dat_was.st_mtim); }, true},
      {"stamped", stamp, false},
      {"stamped, then the stamp removed",
       [&](const std::string& h) {
         stamp(h);
         MB_RemoveCloseStamp(h + "AREAS");
       },
       true},
      {"stamped, then the stamp garbled",
       [&](const std::string& h) {
         stamp(h);
         std::fstream f(h + "AREAS.CLN", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(30);
         f.put('\x5A');
       },
       true},
      {"stamped, then the stamp cut short",
       [&](const std::string& h) {
         stamp(h);
         std::filesystem::resize_file(h + "AREAS.CLN", 40);
       },
       true},
      {"stamped, then a copy put in its place with the old times (another inode)",
       [&](const std::string& h) {
         struct stat was {};
         ASSERT_EQ(stat((h + "AREAS.dat").c_str(), &was), 0);
         stamp(h);
         std::filesystem::copy_file(h + "AREAS.dat", h + "AREAS.tmp");
         put_back_time(h + "AREAS.tmp", was.st_mtim);
         std::filesystem::rename(h + "AREAS.tmp", h + "AREAS.dat");
       },
       true},
      {"stamped, but the stamp is not later than the files' last change (the same clock tick)",
       [&](const std::string& h) {
         stamp(h);
         struct stat dat {}, idx {};
         ASSERT_EQ(stat((h + "AREAS.dat").c_str(), &dat), 0);
         ASSERT_EQ(stat((h + "AREAS.idx").c_str(), &idx), 0);
         const bool idx_later = idx.st_ctim.tv_sec != dat.st_ctim.tv_sec ? idx.st_ctim.tv_sec > dat.st_ctim.tv_sec
                                                                         : idx.st_ctim.tv_nsec > dat.st_ctim.tv_nsec;
         put_back_time(h + "AREAS.CLN", idx_later ? idx.st_ctim : dat.st_ctim);
       },
       true},
  };
  // A record's BBS identifier changed (or changed back): its index entries
  // no longer match it.  Same size, a later modification time.
  std::streamoff at = 0;
  auto flip = [&] {
    std::fstream f(home_ + "AREAS.dat", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    const char was = static_cast<char>(f.get());
    f.seekp(at);
    f.put(static_cast<char>(was ^ 0x02));
  };
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, "STAMP");
  cfg.Packet = 2;
  ASSERT_EQ(SK2_MakeBBS(&cfg), 0);
  SK2_CloseMailbase();
  at = static_cast<std::streamoff>(read("AREAS.dat").find("STAMP", kb::kHeaderSize));
  ASSERT_GT(at, 0);
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SK2_CloseMailbase();
    ASSERT_TRUE(MB_CloseStampMatches(home_ + "AREAS"));
    ASSERT_TRUE(MB_CloseStampMatches(home_ + "MAIL"));
    ASSERT_EQ(stat((home_ + "AREAS.dat").c_str(), &dat_was), 0);
    flip();
    ASSERT_FALSE(kb::check_files(home_ + "AREAS", kb::known_definition("AREAS")).ok());
    c.after(home_);
    std::filesystem::remove(home_ + "SKIMBT.LOG");
    ASSERT_EQ(SK2_OpenMailbase(), 0);
    EXPECT_EQ(log().find("AREAS is damaged: ") != std::string::npos, c.checked) << log();
    EXPECT_EQ(log().find(" Attempting a rebuild of AREAS.\n") != std::string::npos, c.checked) << log();
    EXPECT_EQ(log().find("MAIL is damaged"), std::string::npos) << log();
    if (!c.checked) {
      // Put the byte back for the next case, as the close would find it.
      SK2_CloseMailbase();
      flip();
      ASSERT_TRUE(kb::check_files(home_ + "AREAS", kb::known_definition("AREAS")).ok());
      MB_RemoveCloseStamp(home_ + "AREAS");
      ASSERT_EQ(SK2_OpenMailbase(), 0);
    }
  }
  SK2_CloseMailbase();
  EXPECT_TRUE(kb::check_files(home_ + "AREAS", kb::known_definition("AREAS")).ok());
}

// A pair opened for reading only keeps its stamp as it was (the reader
// writes nothing), and a pair without a layout of ours gets none.
TEST_F(BridgeTest, CloseStampIsWrittenOnlyForOurPairsOpenForWriting) {
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  SK2_CloseMailbase();
  ASSERT_TRUE(exists("MAIL.CLN"));
  const std::string stamp = read("MAIL.CLN");
  std::filesystem::remove(home_ + "AREAS.CLN");
  ASSERT_EQ(MB_OpenMailbaseReadOnly(), 0);
  SK2_CloseMailbase();
  EXPECT_FALSE(exists("AREAS.CLN"));
  EXPECT_EQ(read("MAIL.CLN"), stamp);

  IsamFileDef other{};
  MB_FillConfDef(&other);
  other.fileName = "OTHER";
  ASSERT_EQ(KBase_OpenFile(&other), 0);
  ASSERT_EQ(KBase_CloseFile(&other), 0);
  EXPECT_TRUE(exists("OTHER.dat"));
  EXPECT_FALSE(exists("OTHER.CLN"));
}

// A pair left open whose rebuild fails (here: a definition of the other kind
// of file) is reported with the mapped error and left closed and unchanged;
// the right definition then rebuilds and opens it.
TEST_F(BridgeTest, FailedRebuildIsReportedAndTheRightDefinitionStillRebuilds) {
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, "KIND");
  cfg.Packet = 2;
  ASSERT_EQ(SK2_MakeBBS(&cfg), 0);
  SK2_CloseMailbase();
  {
    std::fstream f(home_ + "AREAS.dat", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(16);
    f.put(static_cast<char>(0xFF));
  }
  IsamFileDef wrong{};
  MB_FillMailDef(&wrong);
  wrong.fileName = "AREAS";
  EXPECT_EQ(KBase_OpenFile(&wrong), -1);
  EXPECT_EQ(SK2_errno, KbaseError_To_SKError(KB_ERR_FIXED_VS_VAR));
  EXPECT_EQ(wrong.assignedFileNumber, -1);
  for (auto& fc : kb::store.files) EXPECT_EQ(fc.state, kb::SlotState::Free);
  EXPECT_NE(log().find(" Rebuild failed with Error #" + std::to_string(SK2_errno) + "\n"), std::string::npos) << log();
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  EXPECT_EQ(SK2_CheckConference("KIND", 0, -3, "Your replies", 0, 2), 0);
  SK2_CloseMailbase();
  EXPECT_TRUE(kb::check_files(home_ + "AREAS").ok());
}

TEST_F(BridgeTest, RebuildAreasKeepsTheConferences) {
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  BBS_Config cfg{};
  std::strcpy(cfg.BBS_ID, "AREA");
  cfg.Packet = 2;
  ASSERT_EQ(SK2_MakeBBS(&cfg), 0);
  ASSERT_EQ(SK2_RebuildAreas(), 0);
  EXPECT_EQ(SK2_CheckConference("AREA", 0, -4, "Personal messages", 0, 2), 0);
  EXPECT_EQ(SK2_CheckConference("AREA", 0, -2, "Noise Filtered Mail", 0, 2), 0);
}

TEST_F(BridgeTest, OtherOpenErrorsAreReturned) {
  ASSERT_EQ(SK2_OpenMailbase(), 0);
  SK2_CloseMailbase();
  IsamFileDef def{};
  MB_FillConfDef(&def);
  def.indexCount = 3;  // the file holds four
  EXPECT_EQ(KBase_OpenFile(&def), -1);
  EXPECT_EQ(SK2_errno, 207);
  const std::string text = log();
  const size_t at = text.find(" Could not open file AREAS. Error code 207.");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("Attempting", at), std::string::npos);  // neither created nor rebuilt
}

// The store cannot start with fewer than 3 node buffers: a smaller setting
// is raised to that, 0 keeps its meaning (12).
TEST_F(BridgeTest, TooFewBuffersAreRaisedToTheStoresMinimum) {
  const struct { uint16_t set; int used; } cases[] = {{1, 3}, {2, 3}, {3, 3}, {0, 12}, {40, 40}};
  for (const auto& c : cases) {
    Var.KbaseBuffers = c.set;
    EXPECT_EQ(MB_KbaseBuffers(), c.used) << c.set;
  }
}

TEST_F(BridgeTest, StoreStartedTwiceFails) {
  EXPECT_EQ(SK2_InitKbase(12), -1);
  EXPECT_EQ(SK2_errno, 208);
}

TEST_F(BridgeTest, CloseFileReportsAFileThatIsNotOpen) {
  IsamFileDef def{};
  MB_FillConfDef(&def);
  EXPECT_EQ(KBase_CloseFile(&def), -1);
  EXPECT_NE(SK2_errno, 0);
  EXPECT_EQ(def.fileNumber, -1);
}

}  // namespace
