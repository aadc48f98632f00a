// PKTLOAD run as a child program in a scratch home directory: usage line,
// exit codes of the main flow, the configuration written back, names from a
// packet kept inside their directories.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/reader_vars.h"
#include "mailbase/records.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/pktload_run.h"
#include "support/scratch_dir.h"
#include "util/bytes.h"
#include "util/crc16.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Run_Pktload;
using testing_support::Run_Result;

// Drives the program from outside: a test builds a packet with Packet() and Control(), runs it
// through Run_Pktload, then judges the exit code, the output and the files left in the home
// directory. The fixture owns that directory, and state on disk is what links one run to the next,
// so a test that needs a first import clears it, while a test about repeated imports leaves it
// alone. A successful import deletes its packet by default, so repeated runs have to build the
// packet again.
class Pktload : public ::testing::Test {
 protected:

  // Zips files (name -> contents) into home/name.
  std::string Packet(const std::string& name, const std::map<std::string, std::string>& files) {
    return testing_support::Zip_Packet(home_, name, files);
  }
  // The BBS record the import left in the home directory.
  bool Bbs_Record(const std::string& id, BBS_Config* out) {
    std::string data;
    // The size test comes before the copy because the record is taken over byte for byte; a file
    // of another length would leave fields unset or overrun the record. On false, *out is
    // untouched, so callers must check the result before relying on the record.
    if (platform::read_file(home_ + "/" + id + ".CFG", &data) != 0 || data.size() != sizeof *out) return false;
    std::memcpy(out, data.data(), sizeof *out);
    return true;
  }
  std::string File_Text(const std::string& name) {
    std::string data;
    platform::read_file(home_ + "/" + name, &data);
    return data;
  }
  std::string Log() {
    std::string log;
    platform::read_file(home_ + "/SKIMBT.LOG", &log);
    return log;
  }
  // Must stay declared before home_, which binds to its path; members are initialised in
  // declaration order.
  testing_support::Scratch_Dir scratch_{"pktload"};
  const std::string& home_ = scratch_.path();
};

std::string Control(const std::string& line5, const std::string& line8 = "", const std::string& user = "USER",
                    const std::string& conf7 = "Trading") {
  std::vector<std::string> lines = {"Test BBS", "Town", "555", "Sysop Name", line5, "date", user,
                                    line8, "0", "0", "1", "1", "General", "7", conf7};
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

TEST_F(Pktload, NoArgumentPrintsUsage) {
  Run_Result r = Run_Pktload(home_, {});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Usage: PKTLOAD QWK_packet_name\n");
  EXPECT_FALSE(fs::exists(home_ + "/CONFIG.SK2"));  // before anything else
}

// The configuration the last run wrote, checked for its size and CRC.
Reader_Vars Saved_Config(const std::string& home) {
  Reader_Vars rv{};
  std::string cfg;
  EXPECT_EQ(platform::read_file(home + "/CONFIG.SK2", &cfg), 0);
  EXPECT_EQ(cfg.size(), kReaderVarsSize);
  // EXPECT_EQ does not stop the function, so this return keeps the CRC check from reading past a
  // short file. The caller then gets the zeroed record, and the test has already failed.
  if (cfg.size() != kReaderVarsSize) return rv;
  const auto* bytes = reinterpret_cast<const uint8_t*>(cfg.data());
  // The file carries its own CRC as a 16-bit value at offset 10022, computed from a start value of
  // 0 over the first kReaderVarsCrcSpan bytes.
  EXPECT_EQ(util::get16(bytes + 10022), crc16_long(bytes, kReaderVarsCrcSpan, 0));
  std::memcpy(&rv, cfg.data(), sizeof rv);
  return rv;
}

// A run without a packet still fails with code 1, yet the option must already have reached
// CONFIG.SK2 by then. The second run names a missing packet, so it also fails, and shows that the
// stored setting is loaded and written back.
TEST_F(Pktload, MonoOptionWithoutPacketSavesTheSetting) {
  Run_Result r = Run_Pktload(home_, {"-m"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Directory or File was not found"), std::string::npos) << r.err;
  Reader_Vars rv = Saved_Config(home_);
  EXPECT_TRUE(rv.MapMono());
  EXPECT_FALSE(rv.BIOSVideo());

  // The next run keeps it without the option.
  EXPECT_EQ(Run_Pktload(home_, {"MISSING.QWK"}).code, 1);
  EXPECT_TRUE(Saved_Config(home_).MapMono());
}

TEST_F(Pktload, OptionsKeptInTheConfiguration) {
  struct Case {
    const char* option;
    bool mono, bios;
  };
  // The cases cover both prefixes, either letter case and two letters in one argument: "-Mb" turns
  // on mono and BIOS video together. The unknown "-x" changes neither setting and is not taken for
  // the packet name.
  const Case cases[] = {{"-l", false, false}, {"/B", false, true}, {"-Mb", true, true}, {"-x", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // Settings persist between runs, so without this the flags saved by "-Mb" would still be on
    // when "-x" expects them off.
    scratch_.clear();
    EXPECT_EQ(Run_Pktload(home_, {c.option, "NONE.QWK"}).code, 1);
    Reader_Vars rv = Saved_Config(home_);
    EXPECT_EQ(rv.MapMono(), c.mono);
    EXPECT_EQ(rv.BIOSVideo(), c.bios);
  }
}

TEST_F(Pktload, ExitCodes) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // empty: not an archive at all
    int code;
  };
  // A single 128-byte block, the unit in which QWK lays out MESSAGES.DAT.
  const std::string messages(128, ' ');
  const Case cases[] = {
      {"not an archive", {}, 2},
      {"no CONTROL.DAT", {{"MESSAGES.DAT", messages}}, 2},
      {"no comma in line 5", {{"CONTROL.DAT", Control("1 TEST")}, {"MESSAGES.DAT", messages}}, 4},
      {"empty identifier", {{"CONTROL.DAT", Control("1,")}, {"MESSAGES.DAT", messages}}, 4},
      {"identifier leaving the home", {{"CONTROL.DAT", Control("1,../x")}, {"MESSAGES.DAT", messages}}, 4},
      {"absolute identifier", {{"CONTROL.DAT", Control("1,/etc/x")}, {"MESSAGES.DAT", messages}}, 4},
      {"no MESSAGES.DAT", {{"CONTROL.DAT", Control("1,TEST")}}, 1},
      {"complete", {{"control.dat", Control("1,TEST")}, {"messages.dat", messages}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string packet = home_ + "/T.QWK";
    if (c.files.empty()) {
      ASSERT_EQ(platform::write_file_atomic(packet, "garbage", 7), 0);
    } else {
      Packet("T.QWK", c.files);
    }
    Run_Result r = Run_Pktload(home_, {packet});
    EXPECT_EQ(r.code, c.code) << r.err;
    // The cases share one packet path, and a failed run may leave its packet there. The result is
    // ignored because the complete case has already deleted its own.
    platform::remove_file(packet);
  }
}

// With two packets on the command line the later one wins, even with an option between them. The
// earlier one must be neither logged nor deleted.
TEST_F(Pktload, ImportsTheLastPacketNamedAndLogsTheBbs) {
  std::string first = Packet("A.QWK", {{"CONTROL.DAT", Control("1,FIRST")}, {"MESSAGES.DAT", ""}});
  std::string second = Packet("B.QWK", {{"CONTROL.DAT", Control("1,SECOND")}, {"MESSAGES.DAT", ""}});
  Run_Result r = Run_Pktload(home_, {first, "-l", second});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string log = Log();
  EXPECT_NE(log.find(" Importing " + second + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" BBS SECOND: Test BBS, Town\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Conference 1: General\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Conference 7: Trading\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("FIRST"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));  // the default disposal deletes it
  EXPECT_TRUE(fs::is_empty(home_ + "/WORK"));
}

// A bare file name has to resolve against the home directory, both when the packet is opened and
// when it is deleted after the import.
TEST_F(Pktload, RelativePacketPath) {
  Packet("R.QWK", {{"CONTROL.DAT", Control("1,REL")}, {"MESSAGES.DAT", ""}});
  Run_Result r = Run_Pktload(home_, {"-l", "R.QWK"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Log().find(" BBS REL: "), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ + "/R.QWK"));
}

TEST_F(Pktload, Line8CannotRemoveOutsideTheWorkDirectory) {
  const std::string victim = home_ + "/VICTIM";
  ASSERT_EQ(platform::write_file_atomic(victim, "x", 1), 0);
  // Seen from home/WORK, "../VICTIM" is the victim itself; the other two spell an outside path in
  // absolute form and in DOS form with a drive and backslash.
  for (const std::string& line8 : std::vector<std::string>{"../VICTIM", victim, "C:..\\VICTIM"}) {
    SCOPED_TRACE(line8);
    std::string packet = Packet("T.QWK", {{"CONTROL.DAT", Control("1,TEST", line8)}, {"MESSAGES.DAT", ""}});
    EXPECT_EQ(Run_Pktload(home_, {packet}).code, 0);
    EXPECT_TRUE(fs::exists(victim));
  }
}

}  // namespace

namespace import_records {

TEST_F(Pktload, BbsRecordOfAFirstImport) {
  struct Case {
    const char* what;
    std::string line5;
    std::string user;
    std::map<std::string, std::string> extra;  // more files in the packet
    const char* id;
    uint16_t door;
    const char* label;
    bool sysop;
    const char* user_name;
    bool rtn_rcpt, mixed_case;
  };
  const Case cases[] = {
      {"new BBS defaults", "1,NEWBBS", "USER", {}, "NEWBBS", 2, "Conference", false, "USER", false, false},
      {"registration 20000", "20000,R", "USER", {}, "R", 2, "Conference", false, "USER", false, false},
      {"registration above 20000", "20001,R", "USER", {}, "R", 6, "Conference", false, "USER", false, false},
      {"PNT keeps 5", "30000,R", "USER", {{"X.PNT", ""}}, "R", 5, "Conference", false, "USER", false, false},
      {"Tomcat door", "1,T", "USER", {{"DOOR.ID", " door = TOMCAT \r\n"}}, "T", 6, "Folder", false, "USER",
       false, false},
      {"DOOR.ID flags", "1,F", "USER", {{"door.id", "RECEIPT\r\nMIXEDCASE=YES\r\n"}}, "F", 2, "Conference",
       false, "USER", true, true},
      {"user Sysop", "1,S", "Sysop", {}, "S", 2, "Conference", true, "", false, false},
      {"user named as the sysop", "1,S", "sysop name", {}, "S", 2, "Conference", true, "sysop name", false,
       false},
      {"identifier cut to 8", "1,ABCDEFGHIJ", "USER", {}, "ABCDEFGH", 2, "Conference", false, "USER", false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Identifiers R and S occur in several cases; a record left by an earlier one would make the
    // next import an update instead of a first import.
    scratch_.clear();
    std::map<std::string, std::string> files = c.extra;
    files["CONTROL.DAT"] = Control(c.line5, "", c.user);
    files["MESSAGES.DAT"] = "";
    Run_Result r = Run_Pktload(home_, {Packet("T.QWK", files)});
    ASSERT_EQ(r.code, 0) << r.err;
    BBS_Config b;
    ASSERT_TRUE(Bbs_Record(c.id, &b));
    EXPECT_STREQ(b.BBS_ID, c.id);
    EXPECT_STREQ(b.BBS_Name, "Test BBS");
    EXPECT_EQ(b.Packet, 2);
    EXPECT_EQ(b.Door, c.door);
    EXPECT_STREQ(b.Label, c.label);
    EXPECT_TRUE(b.AddConf() && b.DelConf() && b.ResetConf());
    EXPECT_EQ(b.Sysop(), c.sysop);
    EXPECT_STREQ(b.UserName, c.user_name);
    EXPECT_EQ(b.RtnRcpt(), c.rtn_rcpt);
    EXPECT_EQ(b.MixedCase(), c.mixed_case);
    EXPECT_EQ(b.Compression_Pgm, 4);  // ZIP
  }
}

TEST_F(Pktload, ImportStampFollowsThePacketDate) {
  // Gives the packet a local modification time, imports it and returns the stamp from the BBS
  // record. The home directory is not cleared between calls, so the order of the calls below is
  // part of the test.
  auto import_dated = [&](int year, int month, int day, int hour, int minute, int second = 0) {
    std::string packet = Packet("T.QWK", {{"CONTROL.DAT", Control("1,STAMP")}, {"MESSAGES.DAT", ""}});
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Lets mktime work out daylight saving itself; a fixed 0 could shift the file time by an hour
    // in summer.
    t.tm_isdst = -1;
    EXPECT_EQ(platform::set_file_time(packet, std::mktime(&t)), 0);
    EXPECT_EQ(Run_Pktload(home_, {packet}).code, 0);
    BBS_Config b;
    EXPECT_TRUE(Bbs_Record("STAMP", &b));
    // Copies are needed because make_pair takes references, which cannot bind to fields of a
    // packed record.
    uint16_t date = b.LastImportDate, time = b.LastImportTime;  // packed record
    return std::make_pair(date, time);
  };
  // Year, month and day are packed as in a DOS date, but the year counts from 1900: 93, 6 and 22
  // give 47616 + 192 + 22 = 47830. The time holds the hour from bit 11 and the minute from bit 5,
  // so 14:30 is 28672 + 960 = 29632.
  const uint16_t june22 = (93 << 9) + (6 << 5) + 22;
  EXPECT_EQ(import_dated(1993, 6, 22, 14, 30), std::make_pair(june22, uint16_t((14 << 11) + (30 << 5))));
  // An older packet leaves the stamp alone; a later time that day moves it.
  EXPECT_EQ(import_dated(1993, 6, 1, 18, 0), std::make_pair(june22, uint16_t((14 << 11) + (30 << 5))));
  EXPECT_EQ(import_dated(1993, 6, 22, 16, 0), std::make_pair(june22, uint16_t(16 << 11)));
  // The packet's minute, never rounded up by its seconds.
  const uint16_t june23 = (93 << 9) + (6 << 5) + 23;
  // The low five bits, where DOS keeps seconds, stay 0: 13:56:45 is stored as 26624 + 1792 =
  // 28416.
  EXPECT_EQ(import_dated(1993, 6, 23, 13, 56, 45), std::make_pair(june23, uint16_t((13 << 11) + (56 << 5))));
}

TEST_F(Pktload, RenamedConference) {
  struct Case {
    const char* keys;  // answers to the question
    int code;
    const char* kept;  // name AREAS holds afterwards
    const char* gone;  // name it no longer holds
  };
  const Case cases[] = {
      {"", 0, "Trading", "Swap Shop"},     // no answer in time: the stored name stays
      {"4", 0, "Trading", "Swap Shop"},
      {"1", 0, "Swap Shop", "Trading"},
      {"2", 0, "Swap Shop", "Trading"},
      {"3", 1, "Trading", "Swap Shop"},    // abort
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    scratch_.clear();
    // Stores conference 7 as Trading, so that the second packet, which calls it Swap Shop, raises
    // the question.
    ASSERT_EQ(Run_Pktload(home_, {Packet("A.QWK", {{"CONTROL.DAT", Control("1,REN")}, {"MESSAGES.DAT", ""}})}).code, 0);
    std::string second = Packet("B.QWK", {{"CONTROL.DAT", Control("1,REN", "", "USER", "Swap Shop")},
                                          {"MESSAGES.DAT", ""}});
    Run_Result r = Run_Pktload(home_, {second}, c.keys);
    EXPECT_EQ(r.code, c.code) << r.err;
    std::string areas = File_Text("AREAS.dat");
    EXPECT_NE(areas.find(c.kept), std::string::npos);
    EXPECT_EQ(areas.find(c.gone), std::string::npos);
    // Only the aborted run may leave this notice in the mail base; a timeout keeps the old name
    // silently.
    bool notice = File_Text("MAIL.dat").find("Please run PKTLOAD in the interactive mode") != std::string::npos;
    EXPECT_EQ(notice, c.code == 1);
  }
}

TEST_F(Pktload, SecondImportOfAPacketAsksNothing) {
  // "3" would abort the run if any question were asked.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Built anew on both passes, since the first import deletes the packet.
    std::string packet = Packet("T.QWK", {{"CONTROL.DAT", Control("1,TWICE")}, {"MESSAGES.DAT", ""}});
    EXPECT_EQ(Run_Pktload(home_, {packet}, "3").code, 0);
  }
  std::string areas = File_Text("AREAS.dat");
  EXPECT_EQ(areas.find("General"), areas.rfind("General"));  // stored once
  EXPECT_EQ(File_Text("MAIL.dat").find("Please run PKTLOAD"), std::string::npos);
}

}  // namespace import_records
