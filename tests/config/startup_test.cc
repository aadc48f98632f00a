// Start-up settings, Ctrl-Break, the tracking allocator's trace file and
// template variables.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "config/memtrack.h"
#include "config/reader_config.h"
#include "config/startup.h"
#include "config/template_vars.h"
#include "platform/breakkey.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "support/scratch_dir.h"
#include "util/dates.h"
#include "util/errors.h"

namespace {

// Scratch home named by SKIMBT; Var, the style bytes and the environment
// are put back afterwards.
class StartHome : public testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() + "/";
    // Whether the variable existed is kept apart from its value, so that TearDown can remove it
    // again if it was not set.
    const char* v = std::getenv("SKIMBT");
    had_env_ = v != nullptr;
    if (v) saved_env_ = v;
    setenv("SKIMBT", home_.c_str(), 1);
    // Init_Reader fills the global Var and the date and time style bytes. They are copied here, as
    // later tests in the same process would otherwise see the settings of this one.
    saved_var_ = Var;
    platform::current_directory(&saved_cwd_);
    platform::change_directory(home_);
    styles_[0] = _date_style;
    styles_[1] = _date_sep;
    styles_[2] = _time_style;
    styles_[3] = _time_sep;
  }
  void TearDown() override {
    platform::change_directory(saved_cwd_);
    if (had_env_) setenv("SKIMBT", saved_env_.c_str(), 1);
    else unsetenv("SKIMBT");
    Var = saved_var_;
    _date_style = styles_[0];
    _date_sep = styles_[1];
    _time_style = styles_[2];
    _time_sep = styles_[3];
    // Puts the default Ctrl-Break action back, so that no handler set during a test stays in the
    // process.
    signal(SIGINT, SIG_DFL);
    SK2_errno = 0;
  }
  testing_support::Scratch_Dir scratch_{"starttest"};
  std::string home_, saved_env_, saved_cwd_;
  bool had_env_ = false;
  Reader_Vars saved_var_{};
  unsigned char styles_[4] = {};
};

TEST_F(StartHome, WithoutAConfigurationFileTheToolsStartOnDefaults) {
  for (int mode : {kModeImport, kModeExport}) {
    SCOPED_TRACE(mode);
    // The message text is compared only if standard output is not a terminal, so that the test
    // also passes when it is run by hand.
    bool terminal = platform::stdout_is_terminal();
    testing::internal::CaptureStderr();
    int rc = Init_Reader(mode);
    // The capture ends before the first ASSERT; a failing ASSERT leaves the test at once and would
    // otherwise leave standard error captured.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, rc);
    if (!terminal) {
      EXPECT_EQ("Reading configuration file ...\n", err);
    }
    EXPECT_EQ(home_, config::text(Var.SK_Directory));
    EXPECT_TRUE(Var.HotKeysOn());
    // The blanker stays off for the two tools; only the reader's mode turns it on, as the next
    // test shows.
    EXPECT_FALSE(Var.BlankerActive());
    EXPECT_EQ(1, Clock.row);
    EXPECT_EQ(49, Clock.col_day);
    EXPECT_EQ(61, Clock.col_date);
    EXPECT_EQ(72, Clock.col_time);
    EXPECT_EQ(0x4F, Clock.color);
    EXPECT_EQ(0, _date_style);
    EXPECT_EQ('/', _date_sep);
    EXPECT_EQ(':', _time_sep);
  }
  // The interactive reader's mode needs the file.
  // The reason is left for the program to show.
  EXPECT_EQ(-1, Init_Reader(kModeReader));
  // The same missing file that the import and export modes accept is an error in this mode.
  EXPECT_EQ(kErrNoConfig, SK2_errno);
}

TEST_F(StartHome, StartUpSettingsOverrideTheStoredOnes) {
  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, false));
  // The four switches are stored as the opposite of what the import mode should end up with, so
  // each check below fails if the stored value is simply taken over.
  rv.set_ScreenBlank(true);
  rv.set_BlankerActive(true);
  rv.set_HotKeysOn(false);
  rv.set_DigiDriver(true);
  rv.VideoTimeout = 5;
  rv.date_fmt = 1;
  rv.date_sep[0] = '.';
  rv.time_sep[0] = '.';
  // The clock colour is the low byte of this word: 0x1234 gives 0x34.
  rv.Menu_select = 0x1234;
  ASSERT_EQ(0, Write_ReaderConfig(rv));

  ASSERT_EQ(0, Init_Reader(kModeImport));
  EXPECT_FALSE(Var.ScreenBlank());
  EXPECT_FALSE(Var.BlankerActive());
  EXPECT_TRUE(Var.HotKeysOn());
  EXPECT_FALSE(Var.DigiDriver());
  EXPECT_EQ(0x34, Clock.color);
  EXPECT_EQ(1, _date_style);
  EXPECT_EQ('.', _date_sep);
  EXPECT_EQ('.', _time_sep);
  // Format 1 puts the day first, and the stored '.' separates the parts, so 22 June 1993 becomes
  // 22.06.93.
  EXPECT_EQ("22.06.93", datefmt2(1993, 6, 22));

  // Only the interactive reader arms the blanker.
  ASSERT_EQ(0, Init_Reader(kModeReader));
  // The import start had cleared this flag in Var. It is true again because each start reads the
  // file afresh, where it is still set.
  EXPECT_TRUE(Var.BlankerActive());
}

TEST_F(StartHome, EmptyDateSeparatorKeepsTheLocaleOne) {
  Reader_Vars rv;
  ASSERT_EQ(0, Read_ReaderConfig(rv, false));
  // An empty separator in the file means that there is no choice, and the one already in force
  // must survive. If the zero byte were copied, the dates would have a zero character between
  // their parts.
  rv.date_sep[0] = '\0';
  rv.time_sep[0] = '\0';
  ASSERT_EQ(0, Write_ReaderConfig(rv));
  ASSERT_EQ(0, Init_Reader(kModeExport));
  EXPECT_NE(0, _date_sep);
  EXPECT_NE(0, _time_sep);
  // Three parts of two digits and two separators make 8, whichever separator the locale supplies.
  EXPECT_EQ(8u, datefmt2(1993, 6, 22).size());
}

TEST_F(StartHome, DamagedConfigurationFailsStartUp) {
  // The CRC of zeros with start value 0 is 0, which equals the two zero bytes stored at the end.
  // The file therefore gets past that check and is stopped by its version 0.
  std::string data(kReaderVarsSize, '\0');
  ASSERT_EQ(0, platform::write_file_atomic(home_ + "CONFIG.SK2", data.data(), data.size()));
  EXPECT_EQ(-1, Init_Reader(kModeImport));
  EXPECT_EQ(kErrConfigVersion, SK2_errno);  // zeros pass the CRC, not the version
}

// Called during the handling of a signal, so it uses write, which is allowed there, and not stdio.
// It goes to standard error because EXPECT_EXIT matches its pattern against that stream. The
// length leaves out the final zero.
void restore_marker() {
  const char text[] = "terminal restored\n";
  ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
  (void)n;
}

TEST(BreakKeyDeathTest, CtrlBreakEndsAtOnceAfterTheCleanUp) {
  // The block runs in a child process, so the handler and the clean-up do not touch the other
  // tests. The expected 130 is 128 plus 2, the number of SIGINT. If the handler returned, the
  // child would exit with 0 and the test would fail.
  EXPECT_EXIT(
      {
        platform::install_break_handler(c_break);
        platform::set_break_cleanup(restore_marker);
        raise(SIGINT);
        std::_Exit(0);  // not reached
      },
      testing::ExitedWithCode(130), "terminal restored");
}

TEST(MemTrack, TraceFile) {
  testing_support::Scratch_Dir scratch("memtest");
  std::string dir = scratch.path() + "/";
  std::string trace = dir + "trace.txt";
  ASSERT_EQ(0, platform::write_file_atomic(trace, "old contents\n", 13));
  // The variable must be set before the first allocation below, which is the call that empties the
  // old trace.
  setenv("MEMTRACK", trace.c_str(), 1);
  auto read = [&] {
    std::string s;
    platform::read_file(trace, &s);
    return s;
  };
  // Formats the pointer with %p, as the expected lines must hold the address in the same form as
  // the trace.
  auto addr = [](const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return std::string(buf);
  };

  void* a = memMalloc(100, memSourceLine("main.c", 10));
  EXPECT_STREQ("main.c 10", memSourceLine("main.c", 10));
  // want mirrors the whole file from here on: each step edits or extends it and compares it in
  // full, so a stray or missing line shows at the step that caused it.
  std::string want = "A " + addr(a) + " main.c 10       \n";  // the old contents are gone
  EXPECT_EQ(want, read());

  char* s = memStrdup("text", "dup 1");
  EXPECT_STREQ("text", s);
  void* c = memCalloc(4, 8, "calloc 2");
  // Byte 31 is the last of the 4 * 8 = 32 bytes, so the whole block has to be cleared and not just
  // the first item.
  EXPECT_EQ(0, static_cast<char*>(c)[31]);
  want += "A " + addr(s) + " dup 1       \n" + "A " + addr(c) + " calloc 2       \n";
  EXPECT_EQ(want, read());

  memFree(s, "free 3");
  // Freeing adds no line: the 'A' at the start of the block's line turns into 'F' in place, and
  // the length of the trace stays the same.
  want[want.find("A " + addr(s))] = 'F';
  EXPECT_EQ(want, read());

  // Growing from 100 bytes to 1 MiB counts as a free of the old block and a new allocation: one
  // line is marked and another added.
  void* grown = memRealloc(a, 1 << 20, "realloc 4");
  ASSERT_NE(nullptr, grown);
  // The source is part of the search so that the line of the first allocation is found even if its
  // address occurs elsewhere in the trace.
  want[want.find("A " + addr(a) + " main.c")] = 'F';
  want += "A " + addr(grown) + " realloc 4       \n";
  EXPECT_EQ(want, read());

  void* untracked = std::malloc(8);  // not in the trace: reported, and released all the same
  // The address is turned into text before the free, since the pointer may not be used afterwards.
  std::string untracked_addr = addr(untracked);
  memFree(untracked, "bogus 5");
  want += "\nTried to free " + untracked_addr + " (bogus 5).  Not allocated.\n";
  EXPECT_EQ(want, read());
  // Freeing null is accepted and leaves no line, not even the "Not allocated" report.
  memFree(nullptr, "null 6");
  EXPECT_EQ(want, read());

  // A trace that cannot be opened is reported on standard error.
  setenv("MEMTRACK", (dir + "no/such/file").c_str(), 1);
  testing::internal::CaptureStderr();
  memFree(c, "free 7");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("\a\nCannot open " + dir + "no/such/file\n\a"));
  // With no trace to look in, the block cannot be found either, so both messages appear.
  EXPECT_NE(std::string::npos, err.find("Not allocated."));

  unsetenv("MEMTRACK");
  // Without the variable nothing is traced, so the line of this block keeps its 'A' although the
  // block is freed.
  memFree(grown, "untracked 8");
  EXPECT_EQ(want, read());
}

class Templates : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = Var;
    // Upper and lower case and a blank in the path let the tests see any change of case in it.
    ASSERT_TRUE(config::set_text(Var.SK_Directory, "/tmp/Mixed Case/"));
    std::strcpy(BBSID, "MyBBS");
    ToFirst[0] = '\0';
  }
  void TearDown() override {
    Var = saved_;
    BBSID[0] = '\0';
    ToFirst[0] = '\0';
  }
  Reader_Vars saved_{};
};

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(Templates, CaseRulesAndValues) {
  // The expected texts are built from today's name, so the cases hold on any weekday.
  const std::string day = Day_Of_Week();
  const std::string cap = upper(day.substr(0, 1)) + lower(day.substr(1));
  // A lower-case name lowers the value, a capital followed by a lower-case letter capitalises it,
  // and an upper-case second letter raises all of it. The change is made to the variable's value
  // and lasts: after @DAY@, a later @day@ is still upper case. Unknown names and a single @ stay
  // as they are, and in "mail@@DAY@" the first @ is plain text.
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"no variables here", "no variables here"},
      {"@day@", lower(day)},
      {"@Day@", cap},
      {"@DAY@", upper(day)},
      {"@dAY@", upper(day)},                         // the second letter decides first
      {"@DAY@ @day@", upper(day) + " " + upper(day)},  // the change of case stays
      {"@day@ @DAY@", lower(day) + " " + upper(day)},
      {"@Day@-@day@", cap + "-" + cap},
      {"@SKDIR@X", "/tmp/Mixed Case/X"},              // a path keeps its case
      {"@skdir@", "/tmp/Mixed Case/"},
      {"@CONFNUM@", "0"},
      {"[@TOFIRST@][@fromlast@][@CONFNAME@]", "[][][]"},
      {"x@bbsid@y", "xmybbsy"},
      {"@BBSID@.REP", "MYBBS.REP"},
      {"@Bbsid@", "Mybbs"},
      {"@NOTAVAR@ and @", "@NOTAVAR@ and @"},
      {"mail@@DAY@", "mail@" + upper(day)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    ProcessVars(s);
    EXPECT_EQ(c.want, s);
  }
}

TEST_F(Templates, DateAndTimeValues) {
  std::string s = "@date@|@time@";
  ProcessVars(s);
  std::string t = time1();
  // time1 may pad the hour with a blank in front, which the template value leaves out, so the
  // expected text starts at the first other character.
  EXPECT_EQ(lower(date2()) + "|" + t.substr(t.find_first_not_of(' ')), s);  // no padding blank
}

TEST_F(Templates, ValueHoldingItsOwnNameDoesNotLoop) {
  // The value names itself, so expanding inserted text again would never end. The first name
  // raises the value to "@TOFIRST@", and the second one gets the same text because the change of
  // case stays.
  std::strcpy(ToFirst, "@tofirst@");
  std::string s = "@TOFIRST@ and @tofirst@";
  ProcessVars(s);
  EXPECT_EQ("@TOFIRST@ and @TOFIRST@", s);
}

TEST_F(Templates, FixedBufferRefusesAnExpansionThatDoesNotFit) {
  // The result "cd /tmp/Mixed Case/" has 19 characters and needs 20 bytes with its zero, more than
  // the 16 here. The call returns false and leaves the buffer as it was, not cut or half expanded.
  char buf[16] = "cd @SKDIR@";
  EXPECT_FALSE(ProcessVars(buf, sizeof buf));
  EXPECT_STREQ("cd @SKDIR@", buf);
  char big[64] = "cd @SKDIR@";
  EXPECT_TRUE(ProcessVars(big, sizeof big));
  EXPECT_STREQ("cd /tmp/Mixed Case/", big);
}

}  // namespace
