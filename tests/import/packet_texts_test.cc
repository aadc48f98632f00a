// PKTLOAD run whole on ZIP packets that carry bulletins, a news file and a
// new-files listing: the copies in the BBS's directory, the files library,
// what happens to the packet under every disposal setting, and names from
// the packet that try to reach outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "import/files_library.h"
#include "mailbase/records.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "store/check.h"
#include "store/isam.h"
#include "support/pktload_run.h"
#include "support/scratch_dir.h"

namespace import {
namespace {

namespace fs = std::filesystem;
using testing_support::Run_Pktload;
using testing_support::Run_Result;

// CONTROL.DAT of BBS id with two conferences and the news file named news.
std::string Control(const std::string& id, const std::string& news) {
  // The order of the lines is the format, so nothing may be added in between. The "1" before the
  // conferences is their number less one: two follow, each as a number line and a name line. The
  // names of the welcome, news and goodbye files come last.
  const std::vector<std::string> lines = {"Test BBS", "Town", "555", "Sysop Name", "1," + id, "date", "USER",
                                          "", "0", "0", "1", "1", "General", "7", "Trading",
                                          "HELLO", news, "BYE"};
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Two files, written in the two ways the listing parser must cope with: dates with dashes and a
// two-digit year or with slashes and a four-digit one, and a description with or without further
// lines behind "|".
const char kNewFiles[] =
    "New files on Test BBS\r\n"
    "---------------------\r\n"
    "PKZ204G.EXE  202574  02-01-93  PKZIP compression utility\r\n"
    "                               | Version 2.04g\r\n"
    "                               Uploaded by: Jane Doe\r\n"
    "\r\n"
    "GAME.ZIP      12000  12/24/1993 A small game\r\n";

class PacketTexts : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return home_ + "/" + name; }
  // The result of the read is not checked here; a file that can't be read shows up in the caller's
  // comparison.
  std::string Text(const std::string& name) const {
    std::string data;
    platform::read_file(Path(name), &data);
    return data;
  }
  // A directory that does not exist gives an empty set, so a test can compare without asking first
  // whether PKTLOAD made it.
  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> out;
    if (!fs::is_directory(Path(dir))) return out;
    for (const auto& e : fs::directory_iterator(Path(dir))) out.insert(e.path().filename());
    return out;
  }
  // Sets DisposeMail and the old-mail directory in the configuration the
  // first run of PKTLOAD wrote.
  void Configure(unsigned dispose, const std::string& old_dir) {
    // The run is made just to get a configuration file with the defaults; no packet of that name
    // is put there, and the result is ignored.
    if (!fs::exists(Path("CONFIG.SK2"))) Run_Pktload(home_, {"NONE.QWK"});
    std::string data;
    ASSERT_EQ(platform::read_file(Path("CONFIG.SK2"), &data), 0);
    // The record is copied byte for byte from the file, so a file of another size must stop here.
    // The ASSERTs leave Configure() alone, not the test that called it.
    ASSERT_EQ(data.size(), sizeof(Reader_Vars));
    Reader_Vars rv;
    std::memcpy(&rv, data.data(), sizeof rv);
    rv.DisposeMail = static_cast<uint8_t>(dispose);
    ASSERT_TRUE(config::set_text(rv.OldMail_Directory, old_dir));
    ASSERT_EQ(Write_ReaderConfig(rv), 0);
  }
  // If the file is missing or of another size, the caller gets a zeroed record, whose flags all
  // read as not set. The EXPECT reports the failed read, so that this does not pass for a real
  // answer.
  BBS_Config Bbs_Record(const std::string& id) {
    BBS_Config b{};
    std::string data;
    EXPECT_EQ(platform::read_file(Path(id + ".CFG"), &data), 0);
    if (data.size() == sizeof b) std::memcpy(&b, data.data(), sizeof b);
    return b;
  }
  // A time of 0 leaves the file's own time as it is.
  std::string Packet(const std::string& name, const std::map<std::string, std::string>& files,
                     std::time_t when = 0) {
    std::string packet = testing_support::Zip_Packet(home_, name, files);
    if (when != 0) {
      EXPECT_EQ(platform::set_file_time(packet, when), 0);
    }
    return packet;
  }
  testing_support::Scratch_Dir scratch_{"pkttexts"};
  // A reference into scratch_, which therefore has to be declared, and so initialised, first.
  const std::string& home_ = scratch_.path();
};

// CONTROL.DAT names "news.txt" and the packet holds "NEWS.TXT": the two are matched whatever the
// case. In a bulletin's name the dot turns into a dash before the new extension, so BLT-0.1 is
// kept as BLT-0-1.BLT.
TEST_F(PacketTexts, BulletinsNewsAndNewFilesAreKept) {
  std::string packet = Packet("T.QWK", {{"CONTROL.DAT", Control("TEXTS", "news.txt")},
                                        {"MESSAGES.DAT", ""},
                                        {"BLT-0.1", "bulletin zero dot one"},
                                        {"BLT-12", "bulletin twelve"},
                                        {"NEWS.TXT", "the news"},
                                        {"NEWFILES.DAT", kNewFiles}});
  Run_Result r = Run_Pktload(home_, {packet});
  ASSERT_EQ(r.code, 0) << r.err;

  // Beside the packet's texts, the scan summary the import keeps.
  EXPECT_EQ(Files("TEXTS"),
            (std::set<std::string>{"BLT-0-1.BLT", "BLT-12.BLT", "NEWS.SK2", "NEWFILES.LST", "SCAN.SK2"}));
  EXPECT_EQ(Text("TEXTS/BLT-0-1.BLT"), "bulletin zero dot one");
  EXPECT_EQ(Text("TEXTS/BLT-12.BLT"), "bulletin twelve");
  EXPECT_EQ(Text("TEXTS/NEWS.SK2"), "the news");
  EXPECT_EQ(Text("TEXTS/NEWFILES.LST"), kNewFiles);
  BBS_Config b = Bbs_Record("TEXTS");
  EXPECT_TRUE(b.NewBulletins());
  EXPECT_TRUE(b.NewNews());
  EXPECT_TRUE(b.NewFiles());
  EXPECT_FALSE(fs::exists(packet));  // deleted, the default
  EXPECT_TRUE(fs::is_empty(Path("WORK")));

  // The files library, read by the store checker and through the library.
  for (const char* base : {"FILES", "KEYWORDS"}) {
    // The listing has two files and gives no keywords, so the second base must exist and be sound
    // with no records in it.
    kb::CheckReport report = kb::check_files(Path(base));
    EXPECT_TRUE(report.ok()) << base << "\n" << report.text();
    EXPECT_EQ(report.records, std::string(base) == "FILES" ? 2u : 0u) << base;
  }
  std::string cwd;
  ASSERT_EQ(platform::current_directory(&cwd), 0);
  // The library is opened without a path, so the test moves to the directory where PKTLOAD ran and
  // goes back afterwards. INTISAM() comes before the library is opened, CLISAM() after it is
  // closed.
  ASSERT_EQ(platform::change_directory(home_), 0);
  ASSERT_EQ(INTISAM(8, 15, 32), 0);
  OpenFilesLibrary();
  FileEntry e{};
  // Stored in upper case in the listing, looked up in lower case.
  ASSERT_EQ(Find_File_Entry("TEXTS", "pkz204g.exe", &e), 0);
  const int32_t size = e.Size;
  const uint16_t date = e.Date;
  EXPECT_EQ(size, 202574);
  // Month first: 02-01-93 is 1 February, 47616 + 64 + 1 = 47681.
  EXPECT_EQ(date, (93 << 9) + (2 << 5) + 1);
  EXPECT_STREQ(e.UploadedBy, "Jane Doe");
  // The lines of the description are joined by "\n\r" without the "|", and the last ends with
  // "\n". The "Uploaded by:" line goes to its own field and not into the description.
  EXPECT_EQ(std::string(e.Description), "PKZIP compression utility\n\rVersion 2.04g\n");
  ASSERT_EQ(Find_File_Entry("TEXTS", "GAME.ZIP", &e), 0);
  const uint16_t game_date = e.Date;
  // The four-digit year ends up packed like the short one: 47616 + 384 + 24 = 48024.
  EXPECT_EQ(game_date, (93 << 9) + (12 << 5) + 24);
  CloseFilesLibrary();
  CLISAM();
  ASSERT_EQ(platform::change_directory(cwd), 0);

  // The same packet again: nothing is copied, nothing added, no error shown.
  packet = Packet("T.QWK", {{"CONTROL.DAT", Control("TEXTS", "news.txt")},
                            {"MESSAGES.DAT", ""},
                            {"BLT-12", "bulletin twelve"},
                            {"NEWS.TXT", "the news"},
                            {"NEWFILES.DAT", kNewFiles}},
                  std::time(nullptr) - 3600);
  // The first run deleted the packet, which is why it was built anew above.
  r = Run_Pktload(home_, {packet});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Key value already exists"), std::string::npos) << r.err;
  // Both entries were there already, so the number of records stays at two.
  EXPECT_EQ(kb::check_files(Path("FILES")).records, 2u);
}

// Mode 0 leaves the packet where it is, 1 deletes it, 2 renames it in place, 3 moves it to the
// old-mail directory and 4 moves it there under the new name. That name is the first two letters
// and the packet's date: MYBBS.QWK of 22 June 1993 becomes MY930622.QWK. If mode 4 finds the name
// taken, the last letter gives way to a digit, MY930622.QW0; mode 3 leaves the packet in place
// when the copy there is newer.
TEST_F(PacketTexts, DisposalOfThePacket) {
  struct Case {
    unsigned mode;
    std::vector<std::string> old_before;
    std::time_t old_time;
    std::set<std::string> dl_after;
    std::set<std::string> old_after;
  };
  std::tm june22{};
  // tm_year counts from 1900 and tm_mon from 0, so 93 and 5 are June 1993. The -1 below lets
  // mktime() find out about daylight saving time, and the date in the new name comes out as
  // 930622.
  june22.tm_year = 93;
  june22.tm_mon = 5;
  june22.tm_mday = 22;
  june22.tm_hour = 14;
  june22.tm_min = 30;
  june22.tm_isdst = -1;
  const std::time_t packet_time = std::mktime(&june22);
  const Case cases[] = {
      {0, {}, 0, {"MYBBS.QWK"}, {}},
      {1, {}, 0, {}, {}},
      {2, {}, 0, {"MY930622.QWK"}, {}},
      {3, {}, 0, {}, {"MYBBS.QWK"}},
      {3, {"MYBBS.QWK"}, packet_time + 60, {"MYBBS.QWK"}, {"MYBBS.QWK"}},  // a newer copy stays
      {4, {}, 0, {}, {"MY930622.QWK"}},
      {4, {"MY930622.QWK"}, packet_time, {}, {"MY930622.QWK", "MY930622.QW0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "DisposeMail " << c.mode << " with " << c.old_before.size());
    scratch_.clear();
    fs::create_directory(Path("DL"));
    fs::create_directory(Path("OLD"));
    Configure(c.mode, Path("OLD/"));
    for (const auto& f : c.old_before) {
      // The text differs from any packet, so an overwritten old file can be recognised after the
      // run.
      ASSERT_TRUE(scratch_.write("OLD/" + f, "older packet"));
      ASSERT_EQ(platform::set_file_time(Path("OLD/" + f), c.old_time), 0);
    }
    Packet("MYBBS.QWK", {{"CONTROL.DAT", Control("DISPOSE", "")}, {"MESSAGES.DAT", ""}}, packet_time);
    // Zip_Packet() builds into the home directory, so the packet is moved afterwards. A rename
    // keeps the file's time, on which the new name and the comparison with an older copy depend.
    fs::rename(Path("MYBBS.QWK"), Path("DL/MYBBS.QWK"));
    std::string packed;
    ASSERT_EQ(platform::read_file(Path("DL/MYBBS.QWK"), &packed), 0);

    Run_Result r = Run_Pktload(home_, {Path("DL/MYBBS.QWK")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Files("DL"), c.dl_after);
    EXPECT_EQ(Files("OLD"), c.old_after);
    // Files that were in the old-mail directory before must keep their contents, whether the
    // packet stayed away or went there under another name.
    for (const auto& f : c.old_before) EXPECT_EQ(Text("OLD/" + f), "older packet");
    // Wherever it went, the packet is whole.
    for (const auto& f : c.dl_after) EXPECT_EQ(Text("DL/" + f), packed);
    for (const auto& f : c.old_after) {
      // Names that were there before the run hold the older packet and were checked above.
      if (std::find(c.old_before.begin(), c.old_before.end(), f) == c.old_before.end()) {
        EXPECT_EQ(Text("OLD/" + f), packed) << f;
      }
    }
  }
}

TEST_F(PacketTexts, PacketStaysWhenTheMailBaseIsNotClosedProperly) {
  // Mode 1 would delete the packet after a good run, so finding it afterwards shows that the
  // failed close takes precedence.
  Configure(1, "");
  // The BBS list cannot be written over a directory of its name.
  fs::remove(Path("BBSLIST.SK2"));
  // The first run may have left a file of this name, hence the remove before it; a directory in
  // its place makes the write fail whatever the user's rights.
  fs::create_directory(Path("BBSLIST.SK2"));
  std::string packet = Packet("T.QWK", {{"CONTROL.DAT", Control("KEEP", "")}, {"MESSAGES.DAT", ""}});
  Run_Result r = Run_Pktload(home_, {"-l", packet});
  EXPECT_EQ(r.code, 1) << r.err;  // reported as a failure, not as a good run
  EXPECT_TRUE(fs::exists(packet));
  EXPECT_NE(Text("SKIMBT.LOG").find("The mail base was not closed properly: " + packet + " is kept"),
            std::string::npos)
      << Text("SKIMBT.LOG");
}

TEST_F(PacketTexts, HostileNamesStayInside) {
  // Seen from the BBS's directory HOSTILE, "../x" is this very file. The packet has a member "x"
  // with other contents, so a copy that followed the name would show as "inside".
  ASSERT_TRUE(scratch_.write("x", "outside"));
  // CONTROL.DAT holds names of up to 11 characters.
  for (const std::string& news : {std::string("../x"), std::string("/etc/hosts"), std::string("..\\x")}) {
    SCOPED_TRACE(news);
    std::string packet = Packet("T.QWK", {{"CONTROL.DAT", Control("HOSTILE", news)},
                                          {"MESSAGES.DAT", ""},
                                          {"x", "inside"},
                                          {"BLT-..", "dots"}});
    Run_Result r = Run_Pktload(home_, {packet});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Text("x"), "outside");
    // Neither the news file nor the bulletin "BLT-.." may leave anything here, under its own name
    // or a changed one. The directory is not emptied between the three names, so this holds for
    // all runs so far.
    EXPECT_EQ(Files("HOSTILE"), std::set<std::string>{"SCAN.SK2"});  // the scan summary alone
    // A name that is refused must not announce news either, or the reader would offer a file that
    // isn't there.
    EXPECT_FALSE(Bbs_Record("HOSTILE").NewNews());
    EXPECT_FALSE(Bbs_Record("HOSTILE").NewBulletins());
  }
}

}  // namespace
}  // namespace import
