// The screen around a child program: saved (and cleared on request) before
// the child runs, put back after it.
//
// save(): in Temp_Directory (created if missing; the current directory is
// the same afterwards) the console's SaveScreen writes the screen to a
// temporary file; a failure there means the child is not run.  With clear,
// the screen is cleared (attribute 0) and the cursor shown.  The terminal is
// then handed to the child (Console_Suspend; nothing when headless).
// restore(): the terminal is taken back, the cursor hidden and the saved
// screen put back from its file, which is deleted.
//
// The screen file goes to Temp_Directory and never to the current one: a
// child runs in the work directory, and "*.*" there must not pick it up.
#pragma once

#include <string>

#include "ui/dialogs.h"

class Child_Screen {
 public:
  // 0, or -1 when the screen cannot be saved.
  int save(const std::string& temp_directory, bool clear);
  // Puts the saved screen back (only after a successful save).
  void restore();

 private:
  SavedScreenInfo info_;
  std::string temp_directory_;
  bool saved_ = false;
};
