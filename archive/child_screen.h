// The screen around a child program: saved (and cleared on request) before
// the child runs, put back after it.
//
// This is the one seam between child programs and the console, which keeps
// the screen in memory and draws it with ANSI sequences.  To connect the
// console's saved-screen services: give Child_Screen a member of the
// console's saved-screen record, call SaveScreen on it in save() (then,
// when clear is set, clear the screen with attribute 0 and show the cursor),
// and in restore() hide the cursor and call RestoreScreen.  Until then there
// is no drawn screen to keep (the plain console writes lines to standard
// error) and both do nothing.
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
