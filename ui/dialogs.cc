// Windows, message dialogs, the timed question, the key reader with valid
// keys, the status line, the title screen and screen save/restore.
#include "ui/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/tempfile.h"
#include "ui/console.h"
#include "ui/dialog_text.h"
#include "ui/kit.h"
#include "ui/settings.h"
#include "ui/sounds.h"
#include "util/build_stamp.h"

// Draws windows, dialogs, questions and the status line on the kit's screen, and in a headless run
// also sends their text out as plain lines. Dialog and AskUserTimed measure their text, open a
// window, wait for a key and close it again; both have a path for a window that cannot be opened.
// The two key readers share one wait loop, which reports its outcome through winfo.errnum as well.
// Screen saving goes through a temporary file whose name is kept in the caller's record.
char work_string[1025];
// While true, Dialog mentions F1 in its prompt and sets the help category.
bool HelpSystem = false;

// Returns -1 when the kit cannot open the window, else the kit's active window value. Note that
// wopen takes the border attribute before the text attribute. Windows starting in column 0 or 1
// get no shadow.
int Open_Window(int srow, int scol, int erow, int ecol, int border, const char* title, int wattr, int battr,
                int tattr) {
  if (!kit::wopen(srow, scol, erow, ecol, border, battr, wattr)) return -1;
  if (title && *title) kit::wtitle(title, 2, tattr);
  if (scol != 0 && scol != 1) kit::wshadow(7);
  Sounds(Snd_WindowOpen);
  return kit::winfo.active;
}

void Close_Window() {
  kit::hidecur();
  kit::wclose();
  Sounds(Snd_WindowClose);
}

// height and width are the inside of the window, and the corners lie on the border around it. On
// 25 by 80, height 4 and width 30 centred give rows 9 to 14 and columns 24 to 55. A position of 0
// or more places the window relative to the active one; without an active one it is centred too.
void Calc_Window(int height, int width, int position, int* srow, int* scol, int* erow, int* ecol) {
  const int rows = kit::vinfo.numrows, cols = kit::vinfo.numcols;
  int asr = 0, asc = 0, aer = 0, aec = 0;
  if (position < 0 || !kit::wcorners(&asr, &asc, &aer, &aec)) {
    *srow = (rows - height) / 2 - 1;
    *scol = (cols - width) / 2 - 1;
  } else {
    // A parent in the left half puts the new window two columns further right, one in the right
    // half puts it to the left: with aec 70 and width 30, scol is 38. Where there is no room the
    // window moves back towards the edge.
    if (asc < 40)
      *scol = asc + 2 + width + 2 < cols ? asc + 2 : cols - width - 2;
    else
      *scol = aec > width ? aec - (width + 2) : 2;
    *srow = asr + height + position + 4 < rows ? asr + position + 2 : rows - 4 - height;
  }
  *erow = *srow + height + 1;
  *ecol = *scol + width + 1;
}

namespace {

// Waits for one of keys (upper case compare); Enter gives def when set; Esc
// gives 0 when allowed.  ticks < 0: no limit.  -1 on time-out.
int wait_valid_key(const char* keys, int def, long ticks, bool echo) {
  for (;;) {
    int key = kit::readkeyt(ticks);
    if (key < 0) {
      // A negative key without a time limit means that no more input will come, so the default
      // answers; without a default the caller gets -1 instead of an endless loop.
      if (ticks < 0 && def) key = kit::Key_Enter;  // input exhausted
      else return -1;
    }
    // Tested before the key list, so Esc ends the wait even if keys does not contain it.
    if (key == kit::Key_Esc && kit::winfo.esc) {
      kit::winfo.errnum = kit::W_ESCPRESS;
      return 0;
    }
    if (key == kit::Key_Enter && def) key = def;
    // Codes above 0xFF are special keys; they cannot match a character and are outside the range
    // toupper accepts.
    if (key <= 0 || key > 0xFF) continue;
    int up = std::toupper(key);
    for (const char* k = keys; *k; ++k) {
      if (std::toupper(static_cast<unsigned char>(*k)) == up) {
        if (echo && kit::winfo.active) kit::wputc(up);
        kit::winfo.errnum = kit::W_NOERROR;
        return up;
      }
    }
  }
}

}  // namespace

// The result 0 stands for both Esc and no active window; winfo.errnum tells them apart. A time-out
// gives -1.
int wgetchft(const char* keys, int def, long ticks) {
  if (!kit::winfo.active) {
    kit::winfo.errnum = kit::W_NOACTIVE;
    return 0;
  }
  return wait_valid_key(keys, def, ticks, true);
}

void Dialog(const char* text, const char* title, int help, int kind, int sound) {
  std::vector<std::string> lines = ui::dialog_lines(text, kit::vinfo.numcols - 6);
  int len = 0;
  for (const std::string& l : lines) len = std::max(len, static_cast<int>(l.size()));
  // The longest line on 80 columns is 74 characters, which gives scol 2 and ecol 79.
  int scol = std::max(2, (80 - len) / 2 - 2);
  int ecol = scol + len + 3;
  int srow = 10, erow = 13 + static_cast<int>(lines.size());
  // Saves the help context, which whelpcat may change below; both ways out have to pop it.
  kit::whelpush();
  int tattr = ui::window_title_attr(kind);
  if (Console_Headless()) Console_Message_Line(std::string(title) + ": " + text);
  if (Open_Window(srow, scol, erow, ecol, 0, title, ui::window_text_attr(kind), ui::window_border_attr(kind),
                  tattr) < 0) {
    // Without a window the message still reaches the user on the status line.
    Status(" Not enough memory to open another window!", ui::status_delay());
    Status(text, ui::status_delay());
    kit::whelpop();
    return;
  }
  if (HelpSystem) {
    kit::wmessage(" F1=More Help \xFE Press a key ", 1, 1, tattr);
    kit::whelpcat(help);
  } else {
    kit::wmessage(" Press a key ", 1, 1, tattr);
  }
  for (size_t i = 0; i < lines.size(); ++i)
    kit::wprints(1 + static_cast<int>(i), 1, ui::window_text_attr(kind), lines[i].c_str());
  Sounds(sound);
  // The wait has a limit, so a dialog nobody answers does not hold up the program for good.
  kit::waitkeyt(1820);
  Close_Window();
  kit::whelpop();
}

void Warning(const char* text) { Dialog(text, "WARNING", GetHelpNumber(), Kind_Warning, Snd_Warning); }

void Information(const char* text) {
  Dialog(text, "INFORMATION", GetHelpNumber(), Kind_Information, Snd_Information);
}

// lines ends with a null pointer. The result is the position in keys of the key pressed, so 'n'
// with "YNC" gives 1, and -1 means no answer.
int AskUserTimed(const char* const* lines, const char* keys, long ticks) {
  int n = 0, width = 0;
  std::string joined;
  for (; lines[n]; ++n) {
    width = std::max(width, static_cast<int>(std::strlen(lines[n])));
    if (n) joined += ' ';
    joined += lines[n];
  }
  int srow, scol, erow, ecol;
  Calc_Window(n + 2, width + 2, -1, &srow, &scol, &erow, &ecol);
  if (Console_Headless()) Console_Message_Line("QUESTION: " + joined);
  int tattr = ui::window_title_attr(Kind_Question), attr = ui::window_text_attr(Kind_Question);
  bool open = Open_Window(srow, scol, erow, ecol, 0, "QUESTION", attr, ui::window_border_attr(Kind_Question),
                          tattr) >= 0;
  if (open)
    for (int i = 0; i < n; ++i) kit::wcenters(i + 1, attr, lines[i]);
  // With Esc off, wait_valid_key returns a listed key or -1, and the caller's setting is restored
  // after it.
  bool esc = kit::winfo.esc;
  kit::winfo.esc = false;
  // A question whose window could not be opened still waits for its key.
  int key = wait_valid_key(keys, 0, ticks, open);
  kit::winfo.esc = esc;
  if (open) Close_Window();
  int result = -1;
  // key comes back in upper case, so keys is raised too; of a letter listed twice the first
  // position counts.
  if (key > 0)
    for (int i = 0; keys[i]; ++i)
      if (std::toupper(static_cast<unsigned char>(keys[i])) == key) {
        result = i;
        break;
      }
  if (Console_Headless())
    Console_Message_Line(result < 0 ? std::string("  (no answer)") : "  answer: " + std::string(1, keys[result]));
  return result;
}

namespace {

// Draws the status line; headless, a progress text goes out throttled and any
// other text at once.
void show_status(const char* text, int pause, bool always_progress) {
  if (!ui::status_line_on()) return;
  // Copied first because text may point into work_string, which the next line overwrites.
  std::string copy(text ? text : "");
  // Pads or cuts to exactly 80 characters, so a shorter text wipes out the rest of the previous
  // one.
  std::snprintf(work_string, sizeof work_string, "%-80.80s", copy.c_str());
  kit::fill_(0, 0, 0, kit::vinfo.numcols - 1, ' ', ui::status_attr());
  kit::prints(0, 0, ui::status_attr(), work_string);
  if (Console_Headless() && !kit::strblank(work_string)) {
    // Progress texts ("... ...") are throttled; every other status text (log
    // lines, notices) and any text with a pause goes out at once.
    std::string shown = work_string;
    shown.erase(shown.find_last_not_of(' ') + 1);
    // The blanks added above are gone by now, so the dots are really at the end; the length test
    // keeps the subtraction from going below zero.
    bool progress = always_progress || (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0);
    if (progress && pause <= 0) Console_Status_Line(shown);
    else Console_Message_Line(shown);
  }
  if (pause > 0) kit::waitkeyt(pause);
}

}  // namespace

void Status(const char* text, int pause) { show_status(text, pause, false); }

void Status_Progress(const char* text) {
  if (ui::status_line_on() && Console_Headless()) {
    // Nobody sees the cell screen of a headless run: only the throttled line
    // matters, and this runs once per message of an import.
    std::string shown(text ? text : "");
    shown.resize(std::min<size_t>(shown.size(), 80));
    // For a text of blanks only the search returns npos, and adding 1 wraps to 0, so the string
    // becomes empty and nothing is printed.
    shown.erase(shown.find_last_not_of(' ') + 1);
    if (!shown.empty()) Console_Status_Line(shown);
    return;
  }
  show_status(text, 0, true);
}

namespace {

// Clears the row first, then cuts the text to the screen width; 30 characters on 80 columns start
// at column 25.
void centre_row(int row, int attr, const std::string& text) {
  const int cols = kit::vinfo.numcols;
  kit::fill_(row, 0, row, cols - 1, ' ', attr);
  int len = std::min(static_cast<int>(text.size()), cols);
  kit::prints(row, (cols - len) / 2, attr, text.substr(0, static_cast<size_t>(len)).c_str());
}

}  // namespace

void SK2_Title(const char* title, const char* subtitle) {
  const int rows = kit::vinfo.numrows, cols = kit::vinfo.numcols;
  kit::fill_(0, 0, 0, cols - 1, ' ', ui::status_attr());
  kit::fill_(1, 0, 1, cols - 1, ' ', ui::menu_select_attr());
  kit::prints(1, 0, ui::menu_select_attr(), title);
  // This also covers row rows - 3, so it must come before the centred line drawn there.
  kit::fill_(2, 0, rows - 3, cols - 1, ui::background_char(), ui::background_attr());
  centre_row(rows - 3, ui::status_attr(), CompileTime_Text());
  centre_row(rows - 2, ui::window_text_attr(Kind_Subtitle), subtitle);
  centre_row(rows - 1, ui::window_text_attr(Kind_Notice), "Offline mail packet tools for QWK bulletin boards");
  kit::hidecur();
  if (Console_Headless()) Console_Message_Line(std::string(title) + " - " + subtitle);
}

int SaveScreen(SavedScreenInfo* info) { return SaveScreen(info, ui::temp_directory()); }

int RestoreScreen(SavedScreenInfo* info) { return RestoreScreen(info, ui::temp_directory()); }

// dir and name are joined without a separator, so dir has to end with one. On success the caller's
// record holds the file name, which RestoreScreen needs.
int SaveScreen(SavedScreenInfo* info, const std::string& dir) {
  std::string name;
  if (platform::create_temp_file(dir, "SK", ".TMP", &name) != 0 || name.size() >= sizeof info->filename)
    return -1;
  std::snprintf(info->filename, sizeof info->filename, "%s", name.c_str());
  // A failed save leaves no file and an empty name, which RestoreScreen takes as nothing saved.
  if (kit::scrntodisk(dir + name) != 0) {
    platform::remove_file(dir + name);
    info->filename[0] = '\0';
    return -1;
  }
  int r = 0, c = 0;
  kit::readcur(&r, &c);
  info->row = static_cast<unsigned char>(r);
  info->col = static_cast<unsigned char>(c);
  info->color = 7;
  return 0;
}

// A saved screen can be restored once: the file and the name are cleared even when loading fails,
// and a second call returns -1.
int RestoreScreen(SavedScreenInfo* info, const std::string& dir) {
  if (!info->filename[0]) return -1;
  std::string path = dir + info->filename;
  int rc = kit::disktoscrn(path);
  platform::remove_file(path);
  info->filename[0] = '\0';
  kit::gotoxy_(info->row, info->col);
  // Draws at once, without waiting for the redraw interval.
  Console_Flush(true);
  return rc;
}

// Warning and Information pass this on, so their help follows the menu in use.
int GetHelpNumber() { return kit::winfo.menu_help; }
