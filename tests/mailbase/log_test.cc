// The log: line format, the LogFile switch and a log file that cannot be
// opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace {

class LogHome : public testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() + "/";
    saved_ = Var;
    saved_log_ = LogFile;
    ASSERT_TRUE(config::set_text(Var.SK_Directory, home_));
  }
  void TearDown() override {
    MB_CloseLog();
    Var = saved_;
    LogFile = saved_log_;
  }
  std::string log_text() {
    std::string s;
    platform::read_file(home_ + "SKIMBT.LOG", &s);
    return s;
  }
  testing_support::Scratch_Dir scratch_{"logtest"};
  std::string home_;
  Reader_Vars saved_{};
  bool saved_log_ = false;
};

TEST_F(LogHome, LinesBeginWithABlankAndEndWithABareLineFeed) {
  LogFile = true;
  SK2_Log(" ");
  SK2_Log("Could not open file %s. Error code %d.", "MAIL", 134);
  LogFile = false;
  SK2_Log("not written");
  LogFile = true;
  SK2_Log("%s", std::string(400, 'x').c_str());  // cut to the 255-byte line
  std::string want = "  \n Could not open file MAIL. Error code 134.\n " + std::string(253, 'x') + "\n";
  EXPECT_EQ(want, log_text());
}

// The log file stays open between lines: a line written after the home
// directory changed, or after the log was closed and removed, must still land
// in the file that the home directory names now.
TEST_F(LogHome, LinesFollowTheHomeDirectoryAndSurviveAClose) {
  LogFile = true;
  SK2_Log("first");
  ASSERT_EQ(mkdir((home_ + "other").c_str(), 0700), 0);
  ASSERT_TRUE(config::set_text(Var.SK_Directory, home_ + "other/"));
  SK2_Log("second");
  std::string other;
  platform::read_file(home_ + "other/SKIMBT.LOG", &other);
  EXPECT_EQ(" second\n", other);
  ASSERT_TRUE(config::set_text(Var.SK_Directory, home_));
  SK2_Log("third");
  EXPECT_EQ(" first\n third\n", log_text());
  MB_CloseLog();
  std::remove((home_ + "SKIMBT.LOG").c_str());
  SK2_Log("fourth");
  EXPECT_EQ(" fourth\n", log_text());
}

TEST_F(LogHome, UnopenableLogIsSkipped) {
  LogFile = true;
  ASSERT_TRUE(config::set_text(Var.SK_Directory, home_ + "missing/"));
  SK2_Log("nowhere to go");  // nothing to check but that it returns quietly
  EXPECT_TRUE(log_text().empty());
}

}  // namespace
