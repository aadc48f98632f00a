// Screen keeping around child programs; see child_screen.h.  The console's
// SaveScreen/RestoreScreen are connected here.
#include "archive/child_screen.h"

int Child_Screen_Save(const std::string&, bool) { return 0; }

void Child_Screen_Restore(const std::string&) {}
