// Dialogs, questions, the status line and the title screen on the in-memory
// screen, headless with scripted keys.
#include <cstring>
#include <string>

#include "platform/system.h"
#include "support/ui_fixture.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "util/errors.h"

namespace {

// Runs f with the screen as it is while the next key wait is running: a
// source that snapshots the screen on the first read.
struct Snapshot {
  std::vector<uint16_t> cells;
};

// Installs a key source whose first read copies the screen before it hands out a key, so the copy
// shows the dialog while it is still open. Later reads only hand out keys, and -2 reports that the
// script is used up. If nothing ever waits for a key, cells stays empty. The pointer is kept in
// the source, so the Snapshot must live as long as keys are read.
void snapshot_on_wait(Snapshot* s, std::vector<int> keys) {
  // The script and the flag are shared, so that copies of the lambda go on from the same place
  // instead of each starting again.
  auto q = std::make_shared<std::vector<int>>(std::move(keys));
  auto taken = std::make_shared<bool>(false);
  kit::KeySource src;
  src.read = [s, q, taken](int) {
    if (!*taken) {
      s->cells = kit::screen_cells();
      *taken = true;
    }
    if (q->empty()) return -2;
    int k = q->front();
    q->erase(q->begin());
    return k;
  };
  kit::set_key_source(src);
}

// A cell holds the character in its low byte and the attribute in its high byte. Rows are taken as
// 80 columns wide, so row 12, column 4 is cell 964.
int snap_ch(const Snapshot& s, int r, int c) { return s.cells[static_cast<size_t>(r * 80 + c)] & 0xFF; }
int snap_attr(const Snapshot& s, int r, int c) { return s.cells[static_cast<size_t>(r * 80 + c)] >> 8; }
std::string snap_row(const Snapshot& s, int r, int c, int len) {
  std::string out;
  for (int i = c; i < c + len; ++i) out += static_cast<char>(snap_ch(s, r, i));
  return out;
}

}  // namespace

using DialogsTest = ConsoleTest;

TEST_F(DialogsTest, StatusLinePadsAndCutsTo80Columns) {
  std::string long_text(100, 'x');
  long_text.replace(0, 5, "ABCDE");
  Status(long_text.c_str(), 0);
  EXPECT_EQ(long_text.substr(0, 80), row(0));
  EXPECT_EQ(0x1F, attr(0, 0));  // Viewer_colors[22]
  Status("short", 0);
  EXPECT_EQ("short" + std::string(75, ' '), row(0));
  // After a call the buffer holds the full padded line, which means Status writes to it; the next
  // call therefore passes a text that lies in the very buffer being filled.
  EXPECT_EQ(80u, std::strlen(work_string));
  // A caller may format into work_string and pass it back.
  std::snprintf(work_string, sizeof work_string, " step %d ...", 3);
  Status(work_string, 0);
  EXPECT_EQ(" step 3 ...", row(0, 0, 11));
}

TEST_F(DialogsTest, StatusLineOffShowsNothingAndDoesNotPause) {
  Var.set_StatusLine(false);
  keys({'x'});
  Status("hidden", 182);
  EXPECT_EQ(std::string(80, ' '), row(0));
  EXPECT_EQ('x', kit::getkey());  // the key was not taken by a pause
}

TEST_F(DialogsTest, StatusPauseEndsOnAKeyOrAtOnceWhenInputIsExhausted) {
  keys({'q', 'r'});
  Status("pause", 1820);
  // The pause used up 'q' and nothing more, so 'r' is the next key.
  EXPECT_EQ('r', kit::getkey());
  long t0 = kit::timer();
  Status("pause", 1820);  // input exhausted: no 100-second wait
  // If 1820 ticks make 100 seconds, 5 ticks are about 0.27 seconds.
  EXPECT_LT(kit::timer() - t0, 5);
}

TEST_F(DialogsTest, DialogOf74CharactersSpansColumns2To79) {
  std::string text(74, 'w');
  Snapshot s;
  snapshot_on_wait(&s, {'k'});
  Information(text.c_str());
  // Stops here if no wait took place, since the helpers below would index an empty vector.
  ASSERT_FALSE(s.cells.empty());
  // The usual start, (80 - 74) / 2 - 2 = 1, is raised to the minimum of 2. The text then begins at
  // column 4 and the frame ends at 2 + 74 + 3 = 79, the last column of the screen.
  EXPECT_EQ(218, snap_ch(s, 10, 2));   // top-left corner
  EXPECT_EQ(191, snap_ch(s, 10, 79));  // top-right corner
  EXPECT_EQ(192, snap_ch(s, 14, 2));
  EXPECT_EQ(217, snap_ch(s, 14, 79));
  EXPECT_EQ(text, snap_row(s, 12, 4, 74));  // row 1, column 1 of the window
  EXPECT_EQ(0x1F, snap_attr(s, 12, 4));     // kind 5 text
  EXPECT_EQ(" Press a key ", snap_row(s, 14, 4, 13));
  // Closed again: the screen is as before.
  EXPECT_EQ(std::string(80, ' '), row(12));
}

TEST_F(DialogsTest, DialogPlacementAndHelpMessage) {
  HelpSystem = true;
  std::string text(40, 'd');
  Snapshot s;
  snapshot_on_wait(&s, {'k'});
  Warning(text.c_str());  // start (80 - 40) / 2 - 2 = 18, end 18 + 40 + 3 = 61
  // The flag is global, so it is put back before the checks.
  HelpSystem = false;
  EXPECT_EQ(218, snap_ch(s, 10, 18));
  EXPECT_EQ(191, snap_ch(s, 10, 61));
  EXPECT_EQ("WARNING", snap_row(s, 10, 36, 7));  // centred title
  EXPECT_EQ(" F1=More Help \xFE Press a key ", snap_row(s, 14, 20, 28));
  EXPECT_EQ(0x5F, snap_attr(s, 14, 20));         // kind 13 title colour
  // The shadow takes the column after the frame's last one, 61, and starts a row below its top.
  EXPECT_EQ(7, snap_attr(s, 11, 62));            // shadow right of the frame
}

TEST_F(DialogsTest, LongDialogTextIsWrappedInsideTheScreen) {
  // 91 characters do not fit on one line. The break falls on the blank, which appears on neither
  // line, and the longer part sets the width: start (80 - 60) / 2 - 2 = 8, text from column 10.
  // The second line moves the bottom border from row 14 to row 15.
  std::string text = std::string(60, 'a') + " " + std::string(30, 'b');
  Snapshot s;
  snapshot_on_wait(&s, {'k'});
  Warning(text.c_str());
  EXPECT_EQ(std::string(60, 'a'), snap_row(s, 12, 10, 60));
  EXPECT_EQ(std::string(30, 'b'), snap_row(s, 13, 10, 30));
  EXPECT_EQ(192, snap_ch(s, 15, 8));
}

TEST_F(DialogsTest, ErrorShowsNumberAndTextThenResets) {
  SK2_errno = 0;
  Snapshot none;
  // An empty script still detects a wait, because the source copies the screen before it looks for
  // a key.
  snapshot_on_wait(&none, {});
  Error();
  EXPECT_TRUE(none.cells.empty());  // nothing shown, no wait

  SK2_errno = 5;
  Snapshot s;
  snapshot_on_wait(&s, {'k'});
  Error();
  EXPECT_EQ(0, SK2_errno);
  // The literal is split after \xFA because the digit 5 would otherwise be read as part of the hex
  // escape.
  std::string text = "\xFA" "5\xFA " + std::string(Get_String(5));
  // Computed from the actual text, as the length of string 5 depends on which strings table is
  // linked in.
  int start = std::max(2, (80 - static_cast<int>(text.size())) / 2 - 2);
  EXPECT_EQ(text, snap_row(s, 12, start + 2, static_cast<int>(text.size())));
  EXPECT_EQ(0x4F, snap_attr(s, 12, start + 2));  // kind 16
}

TEST_F(DialogsTest, AskUserAnswers) {
  struct Case {
    std::vector<int> keys;
    int expected;
  } cases[] = {
      {{kit::Key_Enter}, 1},         // Enter takes the default (yes)
      {{'y'}, 1},
      {{'N'}, 0},
      {{'n'}, 0},
      {{'x', kit::Key_Esc, 'n'}, 0},  // other keys and Esc are ignored
      {{}, 1},                       // exhausted input: the default
  };
  for (const Case& c : cases) {
    keys(c.keys);
    EXPECT_EQ(c.expected, AskUser(122, nullptr)) << "keys " << c.keys.size();
    // The question must have closed its own window, whichever way it was answered.
    EXPECT_EQ(0, kit::winfo.total);
    // Esc is ignored during the question, yet the flag must be true afterwards, or later waits
    // would go on ignoring Esc.
    EXPECT_TRUE(kit::winfo.esc);
  }
}

TEST_F(DialogsTest, AskUserWindowHoldsTheQuestion) {
  Snapshot s;
  snapshot_on_wait(&s, {'y'});
  AskUser(122, nullptr);
  std::string q = Get_String(122);
  // Unlike the dialogs above, a question is not moved a further 2 columns to the left.
  int start = std::max(2, (80 - static_cast<int>(q.size())) / 2);
  EXPECT_EQ(218, snap_ch(s, 10, start));
  EXPECT_EQ(q, snap_row(s, 12, start + 2, static_cast<int>(q.size())));
}

TEST_F(DialogsTest, AskUserPutsTheFillInAndBreaksLongQuestions) {
  Snapshot s;
  snapshot_on_wait(&s, {'n'});
  EXPECT_EQ(0, AskUser(117, "OLD.QWK"));  // "Delete $ ? [Y/N]"
  // The filled-in question has 22 characters, so the window starts at (80 - 22) / 2 = 29 and the
  // text at 31.
  EXPECT_EQ("Delete OLD.QWK ? [Y/N]", snap_row(s, 12, 31, 22));

  // 16 + 70 + 4 = 90 characters without a blank, so the name itself has to be cut, into 73 and 17.
  // The longest line gives the start (80 - 73) / 2 = 3, and three lines put the bottom border on
  // row 16.
  std::string name = "/home/user/mail/" + std::string(70, 'x') + ".QWK";
  Snapshot w;
  snapshot_on_wait(&w, {'y'});
  EXPECT_EQ(1, AskUser(117, name.c_str()));
  // Lines of at most 73 characters: "Delete", 73 characters of the name,
  // its last 17 with " ? [Y/N]"; the window ends in column 79.
  EXPECT_EQ(218, snap_ch(w, 10, 3));
  EXPECT_EQ(191, snap_ch(w, 10, 79));
  EXPECT_EQ("Delete ", snap_row(w, 12, 5, 7));
  EXPECT_EQ(name.substr(0, 73), snap_row(w, 13, 5, 73));
  EXPECT_EQ(name.substr(73) + " ? [Y/N]", snap_row(w, 14, 5, 25));
  EXPECT_EQ(217, snap_ch(w, 16, 79));
}

TEST_F(DialogsTest, AskUserTimedReturnsKeyIndexOrTimeout) {
  const char* lines[] = {"Which one?", "Pick 1 to 4", nullptr};
  struct Case {
    std::vector<int> keys;
    int expected;
  } cases[] = {
      {{'1'}, 0}, {{'2'}, 1}, {{'3'}, 2}, {{'4'}, 3},
      {{'9', 'a', kit::Key_Enter, kit::Key_Esc, '3'}, 2},  // others ignored
      {{}, -1},                                             // no key in time
  };
  for (const Case& c : cases) {
    keys(c.keys);
    // The result is the key's place in "1234", not its digit: '3' gives 2. -1 stands for no
    // answer.
    EXPECT_EQ(c.expected, AskUserTimed(lines, "1234", 18));
    EXPECT_EQ(0, kit::winfo.total);
  }
}

TEST_F(DialogsTest, AskUserTimedTimesOutOnRealClock) {
  kit::KeySource silent;
  // Returns -1, no key yet, where the scripted source returns -2 for the end of input. The wait
  // therefore cannot end early and has to run out by the clock.
  silent.read = [](int ms) {
    platform::sleep_ms(ms);
    return -1;
  };
  kit::set_key_source(silent);
  const char* lines[] = {"Wait", nullptr};
  long t0 = kit::timer();
  EXPECT_EQ(-1, AskUserTimed(lines, "12", 4));
  long spent = kit::timer() - t0;
  EXPECT_GE(spent, 4);
  // The upper bound is loose because a sleep may last longer than asked.
  EXPECT_LT(spent, 12);
}

TEST_F(DialogsTest, AskUserTimedWindowIsCentredWithLinesCentred) {
  const char* lines[] = {"abc", "abcdefg", nullptr};
  Snapshot s;
  snapshot_on_wait(&s, {'1'});
  AskUserTimed(lines, "1", 18);
  // height 4, width 9: start row (25 - 4) / 2 - 1 = 9, column (80 - 9) / 2 - 1 = 34.
  EXPECT_EQ(218, snap_ch(s, 9, 34));
  // The frame lies just outside the inner size: row 9 + 4 + 1 = 14, column 34 + 9 + 1 = 44. The
  // inner width is the longest line, 7, plus 2, and "abc" is set in by a further (7 - 3) / 2 = 2
  // columns.
  EXPECT_EQ(217, snap_ch(s, 14, 44));
  EXPECT_EQ("abc", snap_row(s, 11, 38, 3));
  EXPECT_EQ("abcdefg", snap_row(s, 12, 36, 7));
}

TEST_F(DialogsTest, WgetchftRules) {
  EXPECT_EQ(0, wgetchft("YN", 'Y', 18));  // no window
  EXPECT_EQ(kit::W_NOACTIVE, kit::winfo.errnum);

  ASSERT_GT(Open_Window(5, 5, 10, 40, 0, "T", 0x1F, 0x19, 0x1F), 0);
  struct Case {
    std::vector<int> keys;
    int def;
    bool esc;
    int expected;
  } cases[] = {
      {{'y'}, 0, true, 'Y'},
      {{kit::Key_Enter}, 'N', true, 'N'},
      {{kit::Key_Esc}, 0, true, 0},
      {{kit::Key_Esc, 'n'}, 0, false, 'N'},
      {{'q', 'n'}, 0, true, 'N'},
      {{}, 'Y', true, -1},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    // Set anew for each case, since one of them turns Esc off.
    kit::winfo.esc = c.esc;
    // Letters match in either case and come back as written in the list. Only Enter takes the
    // default: when input runs out the result is -1 even with a default of 'Y', and the caller has
    // to choose.
    EXPECT_EQ(c.expected, wgetchft("YN", c.def, 18));
    // 0 is also the result without a window, so the error number is what tells Esc apart.
    if (c.expected == 0) {
      EXPECT_EQ(kit::W_ESCPRESS, kit::winfo.errnum);
    }
  }
  kit::winfo.esc = true;
  Close_Window();
}

TEST_F(DialogsTest, CalcWindowPlacement) {
  struct Case {
    int act_srow, act_scol, act_erow, act_ecol;  // -1: no active window
    int height, width, position;
    int srow, scol;
  } cases[] = {
      {-1, 0, 0, 0, 5, 20, -1, 9, 29},      // centred
      {-1, 0, 0, 0, 4, 9, -1, 9, 34},
      {3, 10, 8, 30, 5, 20, 0, 5, 12},      // right of a window on the left
      {3, 50, 8, 75, 5, 20, 0, 5, 53},      // left of a window on the right
      {3, 30, 8, 70, 5, 60, 1, 6, 18},      // wide: no room, numcols - width - 2
      {3, 45, 8, 60, 5, 70, 0, 5, 2},       // right window narrower than width
      {15, 10, 20, 30, 5, 20, 2, 16, 12},   // too low: numrows - 4 - height
  };
  for (const Case& c : cases) {
    if (c.act_srow >= 0) {
      ASSERT_GT(Open_Window(c.act_srow, c.act_scol, c.act_erow, c.act_ecol, 0, "", 7, 7, 7), 0);
    }
    int sr, sc, er, ec;
    // With an active window the row is its row + 2 + position, so 3 with position 1 gives 6. On
    // the left the column is its column + 2, 10 giving 12; on the right it is its end - width - 2,
    // 75 - 20 - 2 = 53, and never below 2. In the last case row 15 + 2 + 2 = 19 is too low and
    // becomes 25 - 4 - 5 = 16.
    Calc_Window(c.height, c.width, c.position, &sr, &sc, &er, &ec);
    EXPECT_EQ(c.srow, sr) << c.act_scol << " " << c.width;
    EXPECT_EQ(c.scol, sc) << c.act_scol << " " << c.width;
    // Height and width count the inside; the border adds a row or column on either side.
    EXPECT_EQ(sr + c.height + 1, er);
    EXPECT_EQ(sc + c.width + 1, ec);
    // Closed before the next case, which would otherwise be placed relative to this window.
    if (c.act_srow >= 0) Close_Window();
  }
}

TEST_F(DialogsTest, OpenWindowShadowOnlyAwayFromTheLeftEdge) {
  // A filled screen lets the shadow be told from untouched cells by its attribute while the
  // characters show whether it kept them.
  kit::fill_(0, 0, 24, 79, 'x', 0x1E);
  ASSERT_GT(Open_Window(3, 1, 6, 20, 0, "T", 0x1F, 0x19, 0x1F), 0);
  EXPECT_EQ(0x1E, attr(4, 21));  // column 1: no shadow
  Close_Window();
  ASSERT_GT(Open_Window(3, 2, 6, 20, 0, "T", 0x1F, 0x19, 0x1F), 0);
  EXPECT_EQ(7, attr(4, 21));
  EXPECT_EQ('x', ch(4, 21));     // the shadow keeps the characters
  EXPECT_EQ(7, attr(7, 4));      // below, two columns in
  EXPECT_EQ(0x1E, attr(7, 3));
  Close_Window();
  // The shadow lies outside the frame, so closing has to restore more than the window's own
  // rectangle.
  EXPECT_EQ(0x1E, attr(4, 21));
  EXPECT_EQ(-1, Open_Window(20, 5, 25, 10, 0, "", 7, 7, 7));  // past the screen
}

TEST_F(DialogsTest, TitleScreenLayout) {
  SK2_Title(" Importer", "The subtitle");
  EXPECT_EQ(std::string(80, ' '), row(0));
  EXPECT_EQ(" Importer", row(1, 0, 9));
  EXPECT_EQ(0x4F, attr(1, 79));                // Menu_select
  EXPECT_EQ(0xB1, ch(2, 0));                   // background
  EXPECT_EQ(0x7F, attr(21, 79));
  // The date and time vary with the build, so only the fixed words are looked for.
  std::string compiled = row(22);
  EXPECT_NE(std::string::npos, compiled.find("Compiled on "));
  EXPECT_NE(std::string::npos, compiled.find(" at "));
  EXPECT_EQ(0x1F, attr(22, 0));                // Viewer_colors[22]
  std::string sub = "The subtitle";
  EXPECT_EQ(sub, row(23, (80 - static_cast<int>(sub.size())) / 2, static_cast<int>(sub.size())));
  EXPECT_EQ(0x5F, attr(23, 0));                // kind 14 text
}

TEST_F(DialogsTest, SaveAndRestoreScreenThroughATemporaryFile) {
  std::string dir = ::testing::TempDir();
  if (dir.back() != '/') dir += '/';
  ASSERT_TRUE(config::set_text(Var.Temp_Directory, dir));
  kit::prints(5, 5, 0x2E, "saved");
  kit::gotoxy_(7, 9);
  SavedScreenInfo info;
  ASSERT_EQ(0, SaveScreen(&info));
  EXPECT_LE(std::strlen(info.filename), 12u);
  // Wipes the picture and moves the cursor, so that the values checked below can only come from
  // the file.
  kit::cclrscrn(7);
  kit::gotoxy_(0, 0);
  ASSERT_EQ(0, RestoreScreen(&info));
  EXPECT_EQ("saved", row(5, 5, 5));
  EXPECT_EQ(0x2E, attr(5, 5));
  int r, c;
  kit::readcur(&r, &c);
  EXPECT_EQ(7, r);
  EXPECT_EQ(9, c);
  EXPECT_EQ(-1, RestoreScreen(&info));  // file gone

  ASSERT_TRUE(config::set_text(Var.Temp_Directory, "/nonexistent-dir/"));
  EXPECT_EQ(-1, SaveScreen(&info));
}
