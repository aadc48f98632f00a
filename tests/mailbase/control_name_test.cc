// The door's control name kept per BBS: written, read back cleaned, and
// forgotten when a DOOR.ID names none.
#include <gtest/gtest.h>

#include <string>

#include "support/home.h"
#include "mailbase/control_name.h"

namespace {

class ControlName : public HomeTest {};

TEST_F(ControlName, KeptReadAndForgotten) {
  ASSERT_EQ(platform::make_directory(home_ + "BBS"), 0);
  EXPECT_EQ(MB_ReadControlName("BBS"), "");  // nothing kept yet
  struct Case {
    std::string written, read;
  };
  const Case cases[] = {
      {"QMAIL", "QMAIL"},
      {"  Mail Door  ", "Mail Door"},
      {"BAD\x1b[2JNAME", "BAD[2JNAME"},
      {std::string(60, 'N'), std::string(45, 'N')},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_EQ(MB_WriteControlName("BBS", c.written), 0);
    EXPECT_EQ(MB_ReadControlName("BBS"), c.read);
    EXPECT_EQ(exists("BBS/DOORCTL.SK2"), !c.read.empty());
  }
}

}  // namespace
