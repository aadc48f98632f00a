// The screen around a child program: saved (and cleared on request) before
// the child runs, restored after it.
//
// This is the one seam between child programs and the console.  The console
// keeps the screen in memory and draws it with ANSI sequences; when its
// SaveScreen/RestoreScreen (saved-screen record kept in Temp_Directory) are
// available, the two functions below call them.  Until then, and whenever
// standard output is not a terminal (headless runs draw nothing), there is no
// screen to keep and they do nothing.
#pragma once

#include <string>

// Saves the screen into temp_directory and clears it when clear is set.
// Returns 0, or -1 when the screen cannot be saved (the child is then not run).
int Child_Screen_Save(const std::string& temp_directory, bool clear);
// Puts the saved screen back and hides the cursor.
void Child_Screen_Restore(const std::string& temp_directory);
