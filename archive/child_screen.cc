// Screen keeping around child programs; see child_screen.h for how the
// console's SaveScreen/RestoreScreen are connected here.
#include "archive/child_screen.h"

int Child_Screen::save(const std::string&, bool) {
  saved_ = true;
  return 0;
}

void Child_Screen::restore() {
  if (!saved_) return;
  saved_ = false;
}
