// Fixture for tests that run child programs: a fresh temporary tree with a
// bin/ directory put first on PATH, where a test writes small shell scripts
// standing in for packers, home/ as the current directory and tmp/ as the
// temporary directory where the screen is saved while a child runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "archive/child.h"
#include "platform/dir.h"
#include "support/scratch_dir.h"
#include "ui/kit.h"
#include "util/errors.h"

class ChildFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    bin_ = root_ + "/bin";
    home_ = root_ + "/home";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(root_ + "/tmp");
    ASSERT_EQ(0, platform::current_directory(&old_cwd_));
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
    ASSERT_EQ(0, platform::change_directory(home_));
    env_.directory = home_ + "/";
    env_.temp_directory = root_ + "/tmp/";
    SK2_errno = 0;
    kit::videoinit();  // the programs' screen, which Spawn saves around a child
  }

  void TearDown() override {
    platform::change_directory(old_cwd_);
    ::setenv("PATH", old_path_.c_str(), 1);
  }

  // Writes an executable /bin/sh script bin/<name> with body.
  void script(const std::string& name, const std::string& body) {
    std::string path = bin_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  // A packer stand-in that writes its arguments, one a line, to <name>.args
  // in the root and then exits with status.
  void recording_script(const std::string& name, int status = 0, const std::string& extra = "") {
    script(name, "printf '%s\\n' \"$@\" > " + root_ + "/" + name + ".args\n" + extra + "\nexit " +
                     std::to_string(status));
  }

  // The arguments recorded by recording_script, "" when it never ran.
  std::string args_of(const std::string& name) { return slurp(root_ + "/" + name + ".args"); }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }

  static std::string cwd() {
    std::string d;
    platform::current_directory(&d);
    return d;
  }

  testing_support::Scratch_Dir scratch_{"archive_test"};
  std::string root_, bin_, home_, old_cwd_, old_path_;
  Child_Env env_;
};
