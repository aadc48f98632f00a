// The text-mode windowing kit: an in-memory screen of numrows x numcols
// cells (a code page 437 character and a PC attribute each), stacked framed
// windows, the cursor, screen regions saved to memory or to a file, and the
// key reader with time-outs in PC timer ticks.  The screen is drawn on the
// terminal by the renderer (ui/render.h); everything here works without one.
//
// Coordinates are 0-based (row, column).  Window output positions are inside
// the active window's frame: window row 0, column 0 is the first cell inside
// the border.  Output that falls outside its area is clipped, never wrapped
// onto other cells.
//
// Cell = character | attribute << 8.  Attribute: bits 0-2 foreground, bit 3
// intensity, bits 4-6 background, bit 7 blink; colours 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// The video record.
struct VideoInfo {
  int numrows = 25;
  int numcols = 80;
  bool biosout = false;  // kept for callers; output always goes to the cells
  bool mapmono = false;  // the renderer maps colours to monochrome
};
extern VideoInfo vinfo;

// Kit error numbers (winfo.errnum).
enum : int {
  W_NOERROR = 0,
  W_ESCPRESS = 1,   // Esc pressed in a key wait that allows it
  W_ALLOCERR = 2,   // no memory / no room for the window
  W_NOTFOUND = 3,
  W_NOACTIVE = 4,   // no window open
  W_INVCOORD = 5,   // coordinates outside the screen or window
  W_INVFORMT = 6,
  W_NOTFILE = 7,    // file could not be written or read
};

// Key codes: plain characters as their code; extended keys as scan << 8.
enum : int {
  Key_Enter = 13,
  Key_Esc = 27,
  Key_BackSpace = 8,
  Key_Tab = 9,
  Key_F1 = 0x3B00,
  Key_Up = 0x4800,
  Key_Down = 0x5000,
  Key_Left = 0x4B00,
  Key_Right = 0x4D00,
  Key_Home = 0x4700,
  Key_End = 0x4F00,
  Key_PgUp = 0x4900,
  Key_PgDn = 0x5100,
  Key_Ins = 0x5200,
  Key_Del = 0x5300,
};

// The window record: the active window, the open-window count, the Esc
// permission of key waits, the last error and the help context.
struct WindowInfo {
  int active = 0;        // handle of the active window, 0 when none
  int total = 0;         // windows open
  bool esc = true;       // Esc ends key waits
  int errnum = W_NOERROR;
  int help = 0;          // current help category
  int menu_help = 0;     // help number of the current menu item (no menus: 0)
};
extern WindowInfo winfo;

// ---- Start-up -------------------------------------------------------------
// Sets up the screen: rows x columns cells (columns fixed at 80, rows 25..50),
// all blank in attribute 7, no windows, cursor at 0,0.
void videoinit(int rows = 25, int cols = 80);
// No mouse on this platform: 0.
int msinit();
void mssupport(int level);

// ---- Cursor ---------------------------------------------------------------
void hidecur();
void showcur();
bool cursor_visible();
void readcur(int* row, int* col);
void gotoxy_(int row, int col);
void getcursz(int* start, int* end);
void setcursz(int start, int end);

// ---- Screen ---------------------------------------------------------------
uint16_t cell(int row, int col);                 // 0 outside the screen
void putcell(int row, int col, int ch, int attr);  // clipped
void fill_(int srow, int scol, int erow, int ecol, int ch, int attr);
void prints(int row, int col, int attr, const char* text);
void printc(int row, int col, int attr, int ch);
void cclrscrn(int attr);
int readchat();                                  // cell under the cursor
// Scrolls the rectangle up (lines > 0) or down (lines < 0), filling the
// freed rows with blanks in attr.
void scroll_region(int srow, int scol, int erow, int ecol, int lines, int attr);
// Whole screen to a file (numrows x numcols x 2 bytes: character then
// attribute) and back.  0, or -1 with winfo.errnum W_NOTFILE.
int scrntodisk(const std::string& path);
int disktoscrn(const std::string& path);
// A copy of every cell, row by row.
std::vector<uint16_t> screen_cells();
// The characters of one row as text (code page 437 bytes), for tests.
std::string row_text(int row, int col = 0, int len = -1);

// Region save/restore in memory.
struct Region {
  int srow = 0, scol = 0, erow = -1, ecol = -1;
  std::vector<uint16_t> cells;
};
Region wsave(int srow, int scol, int erow, int ecol);
void wrestore(const Region& r);

// ---- Windows --------------------------------------------------------------
// Border characters of the six border types (13 each, code page 437).
extern const uint8_t kBorders[6][13];
// Opens a window: draws the frame (border type 0..5) in battr and clears the
// inside in wattr.  Returns its handle (1, 2, ...) or 0 (winfo.errnum tells).
int wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr);
// Closes the active window and puts back what was under it.  0 or -1.
int wclose();
// Makes handle the active window only if it is the top one (windows stack).
int wactiv(int handle);
// Title in the top border: position 0 left, 1 right, 2 centred.
int wtitle(const char* text, int position, int attr);
// Shadow below and right of the active window in attr.
int wshadow(int attr);
// Text in a border (0 top, 1 bottom) at an offset: 0 left, 1 centred,
// 2 right aligned.
int wmessage(const char* text, int border, int offset, int attr);
int wtextattr(int attr);
// Corners of the active window (false when none).
bool wcorners(int* srow, int* scol, int* erow, int* ecol);
// 0 when row, col lies inside the active window, else W_INVCOORD.
int wchkcoord(int row, int col);
// Inside size of the active window (0 when none).
int wrows();  // height
int wcols();  // width

// ---- Window output --------------------------------------------------------
int wgotoxy(int row, int col);
void wreadcur(int* row, int* col);
// Writes at the window cursor in the text attribute, moving the cursor;
// '\n' goes to the next line, and the window scrolls at its bottom.
int wputs(const char* text);
int wputc(int ch);
// Writes at a position without moving the cursor; clipped to the window.
int wprints(int row, int col, int attr, const char* text);
int wprintc(int row, int col, int attr, int ch);
// Centred on a row of the window.
int wcenters(int row, int attr, const char* text);
// Clears the window inside with attr, cursor to 0,0.
int wcclear(int attr);
// Clears from the cursor to the end of its line in the text attribute.
int wclreol();
// Scrolls the window inside by lines (up when positive).
int wscroll(int lines, int attr);

// ---- Keys -----------------------------------------------------------------
// Where keys come from.  The reader returns a key, -1 when timeout_ms passed
// (negative: no limit) or -2 when the input is exhausted for good.  drain
// drops keys typed ahead (nullptr: nothing to drop).
struct KeySource {
  std::function<int(int timeout_ms)> read;
  std::function<void()> drain;
};
void set_key_source(KeySource source);
// Keys given in order, then exhausted: for tests and scripted runs.
KeySource script_keys(std::vector<int> keys);
// True once the source reported end of input.
bool keys_exhausted();

// Clock ticks (18.2 a second).
long timer();
// Puts a key in front of the next key read.
void kbput(int key);
// Drops keys typed ahead, then waits for the next key at most ticks clock
// ticks (negative: no limit); -1 on time-out or exhausted input.
int waitkeyt(long ticks);
// Next key (keys typed ahead included) within ticks (negative: no limit);
// -1 on time-out or exhausted input.
int readkeyt(long ticks);
// Next key, no time limit; -1 when the input is exhausted.
int getkey();
// Key from valid (compared in upper case); Enter gives def when def != 0;
// Esc gives 0 (winfo.errnum W_ESCPRESS) when allowed; -1 when the input is
// exhausted with no default.  The key is echoed at the window cursor.
int wgetchf(const char* valid, int def);
// Called while waiting for keys (for screen refresh); may be empty.
void set_idle_hook(std::function<void()> hook);

// ---- Help context -----------------------------------------------------------
void whelpdef(const char* file);
void whelpush();
void whelpop();
void whelpcat(int category);
// What F1 shows in a key wait (a small window naming the help category).
void show_help();

// ---- Strings --------------------------------------------------------------
char* strtrim(char* s);            // trailing blanks removed
char* strltrim(char* s);           // leading blanks removed
bool strblank(const char* s);      // only blanks (or empty)
char* strchg(char* s, char from, char to);
// Replaces the first occurrence of find by repl in s (capacity cap bytes
// including the terminator); nullptr when absent or when it would not fit.
char* strsrep(char* s, const char* find, const char* repl, size_t cap);
char* strisrep(char* s, const char* find, const char* repl, size_t cap);
const char* striinc(const char* find, const char* s);  // case-blind search

}  // namespace kit
