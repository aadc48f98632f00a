// The mail base of a home directory opened through the library in the test's
// own process, as a reader after a PKTLOAD run would: the current directory
// moves to the home while it is open and comes back when it closes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "platform/dir.h"

class Library_Session {
 public:
  explicit Library_Session(const std::string& home) {
    platform::current_directory(&old_cwd_);
    EXPECT_EQ(platform::change_directory(home), 0);
    Var = Reader_Vars{};
    config::set_text(Var.SK_Directory, home + "/");
    config::set_text(Var.Work_Directory, home + "/WORK/");
    Var.MaxBBSes = 8;
    Var.KbaseBuffers = 12;
    LogFile = false;
    ok_ = SK2_Init() == 0 && SK2_OpenMailbase() == 0;
    EXPECT_TRUE(ok_);
  }
  ~Library_Session() {
    SK2_CloseMailbase();
    SK2_CloseKbase();
    MB_FreeBBSList();
    platform::change_directory(old_cwd_);
  }
  Library_Session(const Library_Session&) = delete;
  Library_Session& operator=(const Library_Session&) = delete;

 private:
  std::string old_cwd_;
  bool ok_ = false;
};
