// Console services the programs talk to the user through: the status line,
// the title screen, framed windows, message dialogs and questions.  The same
// calls work on a terminal (full screen) and headless (standard error and
// standard input).  Times are PC timer ticks, 18.2 a second.
#pragma once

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
void SK2_Title(const char* title, const char* subtitle);
