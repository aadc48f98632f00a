// Screen keeping around child programs: the console gives the terminal back
// while the child runs (its output lands on the normal screen, the console's
// screen waits in memory) and takes it again with a full redraw afterwards.
// Headless there is nothing drawn to keep.
#include "archive/child_screen.h"

#include "ui/console.h"

int Child_Screen::save(const std::string&, bool) {
  Console_Suspend();
  saved_ = true;
  return 0;
}

void Child_Screen::restore() {
  if (!saved_) return;
  Console_Resume();
  saved_ = false;
}
