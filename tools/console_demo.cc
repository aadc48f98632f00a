// A small program that shows the console at work: the title screen, a few
// status lines, a warning dialog and a timed question.  Used to check the
// terminal drawing and restore from outside (inside a pseudo-terminal).
//
//   console_demo [--headless] [--crash]
// Exit status: 10 + the index of the answer to the question, 9 on time-out.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/reader_config.h"
#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/kit.h"

int main(int argc, char** argv) {
  bool crash = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) Console_Force_Headless(true);
    if (std::strcmp(argv[i], "--crash") == 0) crash = true;
  }
  std::memset(&Var, 0, sizeof Var);
  Cheat_Config(Var);  // the built-in configuration
  Console_Start();
  SK2_Title(" Console demo", "Packet import demonstration");
  for (int i = 1; i <= 20; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, " Importing message %d ...", i);
    Status(text, 0);
  }
  Status(" Demo status line", 0);
  Warning("This is a warning dialog");
  if (crash) {
    std::raise(SIGSEGV);  // the terminal must come back even now
  }
  const char* lines[] = {"Pick a number", "1, 2, 3 or 4", nullptr};
  int answer = AskUserTimed(lines, "1234", 91);
  Console_Stop();
  return answer < 0 ? 9 : 10 + answer;
}
