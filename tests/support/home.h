// Fixture: a scratch home directory that is also the current directory,
// with a configuration record holding the defaults the mail base reads and
// the log switched on, so tests can read SKIMBT.LOG.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "platform/dir.h"
#include "support/scratch_dir.h"
#include "ui/console.h"

class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console runs headless: status lines and dialogs go to stderr.
    static const bool console_started = [] {
      Console_Force_Headless(true);
      Console_Start();
      return true;
    }();
    (void)console_started;
    home_ = scratch_.path() + "/";
    ASSERT_EQ(platform::current_directory(&old_cwd_), 0);
    ASSERT_EQ(platform::change_directory(home_), 0);
    Var = Reader_Vars{};
    ASSERT_TRUE(config::set_text(Var.SK_Directory, home_));
    ASSERT_TRUE(config::set_text(Var.Work_Directory, home_ + "WORK/"));
    Var.MaxBBSes = 8;
    Var.max_days = 30;
    Var.KbaseBuffers = 12;
    Var.StatusDelay = 1;
    Var.set_YourMail(true);
    Var.set_DelUnread(false);
    LogFile = true;
    SK2_errno = 0;
  }

  void TearDown() override {
    platform::change_directory(old_cwd_);
  }

  std::string read(const std::string& name) const {
    std::ifstream in(home_ + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string log() const { return read("SKIMBT.LOG"); }
  bool exists(const std::string& name) const { return std::filesystem::exists(home_ + name); }

  testing_support::Scratch_Dir scratch_{"mbt"};
  std::string home_;
  std::string old_cwd_;
};
