// A headless console on a fresh 80 x 25 screen with scripted keys, and
// helpers that read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "ui/console.h"
#include "ui/kit.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Var;
    // The built-in configuration, as a run without CONFIG.SK2 has it.
    std::memset(&Var, 0, sizeof Var);
    Cheat_Config(Var);
    Console_Force_Headless(true);
    Console_Start();
    kit::videoinit(25, 80);
    kit::set_key_source(kit::script_keys({}));
  }
  void TearDown() override {
    Console_Stop();
    Var = saved_;
  }
  // Keys typed during the next waits, then the input is exhausted.
  void keys(std::vector<int> k) { kit::set_key_source(kit::script_keys(std::move(k))); }
  static std::string row(int r, int c = 0, int len = -1) { return kit::row_text(r, c, len); }
  static int ch(int r, int c) { return kit::cell(r, c) & 0xFF; }
  static int attr(int r, int c) { return kit::cell(r, c) >> 8; }

  Reader_Vars saved_;
};
