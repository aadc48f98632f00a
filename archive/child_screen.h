// The screen around a child program: saved (and cleared on request) before
// the child runs, put back after it.
//
// This is the one seam between child programs and the console, which keeps
// the screen in memory and draws it with ANSI sequences: save() gives the
// terminal back to the child (Console_Suspend), restore() takes it again and
// redraws the kept screen whole (Console_Resume).  Headless both do nothing.
#pragma once

#include <string>

class Child_Screen {
 public:
  // Saves the screen into temp_directory; clears it when clear is set.
  // 0, or -1 when the screen cannot be saved (the child is then not run).
  int save(const std::string& temp_directory, bool clear);
  // Puts the saved screen back (only after a successful save).
  void restore();

 private:
  bool saved_ = false;
};
