// Console services the programs talk to the user through: the status line,
// the title screen, framed windows, message dialogs and questions.  The same
// calls work on a terminal (full screen) and headless (standard error and
// standard input).  Times are PC timer ticks, 18.2 a second.
#pragma once

#include <string>

// Opens a framed window; returns its handle or -1.
int Open_Window(int srow, int scol, int erow, int ecol, int border, const char* title, int wattr,
                int battr, int tattr);
// Closes the most recently opened window.
void Close_Window();
// Places a window of inner height x width: centred when position < 0, else
// near the active window.
void Calc_Window(int height, int width, int position, int* srow, int* scol, int* erow, int* ecol);

void Dialog(const char* text, const char* title, int help, int kind, int sound);
void Warning(const char* text);
void Information(const char* text);
// Shows the text of SK2_errno (nothing when 0) and resets it to 0.
void Error();

// Yes/no question number n of the strings table, "$" replaced by fill.
// Returns 1 for yes, 0 for no.
int AskUser(int n, const char* fill);
// Question made of lines (ended by nullptr); returns the index of the key
// pressed in keys, or -1 when ticks pass first.
int AskUserTimed(const char* const* lines, const char* keys, long ticks);
// Key from keys (upper case), default on Enter, 0 on Esc or no window, -1 on
// time-out.
int wgetchft(const char* keys, int def, long ticks);

// Status line text; with pause > 0 waits up to pause ticks for a key.
void Status(const char* text, int pause);
// Status line text that reports progress of a long step (one per message):
// shown like Status, but a headless run writes it throttled, as it does texts
// ending in "...", so a large import does not print a line per message.
void Status_Progress(const char* text);
void SK2_Title(const char* title, const char* subtitle);

// Shared scratch text (1,025 bytes); Status formats its text here, so its
// content changes with every status line.
extern char work_string[1025];
// Set when a help file is open: dialogs offer F1.
extern bool HelpSystem;

// Screen saved to a temporary file in Temp_Directory.
struct SavedScreenInfo {
  unsigned char row = 0;    // cursor row
  unsigned char col = 0;    // cursor column
  unsigned char color = 7;  // text attribute
  char filename[13] = {};   // the file holding the screen
};
// 0, or -1 when no temporary file could be made or written.
int SaveScreen(SavedScreenInfo* info);
// Puts the saved screen back and deletes its file; 0 or -1.
int RestoreScreen(SavedScreenInfo* info);
// The same in a directory of the caller's ("" is the current directory),
// for a caller that keeps its own temporary directory.
int SaveScreen(SavedScreenInfo* info, const std::string& dir);
int RestoreScreen(SavedScreenInfo* info, const std::string& dir);
// Help number of the current menu item; 0 when no menu is open.
int GetHelpNumber();

// Window kinds of the configuration's window table used by the console.
enum : int {
  Kind_Notice = 3,
  Kind_Information = 5,
  Kind_Graph = 6,
  Kind_Question = 11,
  Kind_Warning = 13,
  Kind_Subtitle = 14,
  Kind_Error = 16,
};
