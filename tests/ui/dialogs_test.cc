// Dialogs, questions, the status line and the title screen on the in-memory
// screen, headless with scripted keys.
#include <cstring>

#include "mailbase/errors.h"
#include "ui/dialogs.h"
#include "ui_fixture.h"

using DialogsTest = ConsoleTest;

TEST_F(DialogsTest, StatusLinePadsAndCutsTo80Columns) {
  std::string long_text(100, 'x');
  long_text.replace(0, 5, "ABCDE");
  Status(long_text.c_str(), 0);
  EXPECT_EQ(long_text.substr(0, 80), row(0));
  EXPECT_EQ(0x1F, attr(0, 0));  // Viewer_colors[22]
  Status("short", 0);
  EXPECT_EQ("short" + std::string(75, ' '), row(0));
  EXPECT_EQ(80u, std::strlen(work_string));
}

TEST_F(DialogsTest, StatusLineOffShowsNothingAndDoesNotPause) {
  ui::console_settings().status_line = false;
  keys({'x'});
  Status("hidden", 182);
  EXPECT_EQ(std::string(80, ' '), row(0));
  // The key was not consumed by a pause.
  EXPECT_EQ('x', kit::getkey());
}
