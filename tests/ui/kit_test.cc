// The windowing kit on the in-memory screen: borders, window stacking and
// restore, output clipping, scrolling, clear to end of line, the screen file,
// keys put back and the string helpers.
#include <cstring>
#include <string>

#include "platform/file.h"
#include "support/ui_fixture.h"
#include "ui/kit.h"

using KitTest = ConsoleTest;

TEST_F(KitTest, EveryBorderTypeDrawsItsCorners) {
  for (int b = 0; b <= 5; ++b) {
    ASSERT_GT(kit::wopen(2, 2, 6, 12, b, 0x19, 0x1F), 0) << b;
    // The first eight entries of a border are top left, top, top right, left, right, bottom left,
    // bottom and bottom right.
    EXPECT_EQ(kit::kBorders[b][0], ch(2, 2)) << b;
    EXPECT_EQ(kit::kBorders[b][1], ch(2, 3)) << b;
    EXPECT_EQ(kit::kBorders[b][2], ch(2, 12)) << b;
    EXPECT_EQ(kit::kBorders[b][3], ch(3, 2)) << b;
    EXPECT_EQ(kit::kBorders[b][4], ch(3, 12)) << b;
    EXPECT_EQ(kit::kBorders[b][5], ch(6, 2)) << b;
    EXPECT_EQ(kit::kBorders[b][6], ch(6, 3)) << b;
    EXPECT_EQ(kit::kBorders[b][7], ch(6, 12)) << b;
    EXPECT_EQ(0x19, attr(2, 2));
    EXPECT_EQ(0x1F, attr(3, 3));
    kit::wclose();
  }
  EXPECT_EQ(201, kit::kBorders[1][0]);
  EXPECT_EQ(221, kit::kBorders[4][12]);
  // 5 is the highest border type; 6 is refused with 0, not -1, and opens nothing.
  EXPECT_EQ(0, kit::wopen(2, 2, 6, 12, 6, 7, 7));
  EXPECT_EQ(kit::W_INVFORMT, kit::winfo.errnum);
}

TEST_F(KitTest, StackedWindowsRestoreWhatWasUnder) {
  kit::fill_(0, 0, 24, 79, 'a', 0x12);
  // Plain auto makes a copy, so the drawing that follows cannot change it.
  auto before = kit::screen_cells();
  int w1 = kit::wopen(2, 2, 10, 40, 0, 7, 0x1F);
  kit::wshadow(7);
  int w2 = kit::wopen(5, 20, 15, 60, 1, 7, 0x2F);
  kit::wshadow(7);
  EXPECT_EQ(2, kit::winfo.total);
  EXPECT_EQ(w2, kit::winfo.active);
  EXPECT_EQ(-1, kit::wactiv(w1));  // only the top window can be active
  kit::wclose();
  EXPECT_EQ(w1, kit::winfo.active);
  kit::wclose();
  EXPECT_EQ(0, kit::winfo.total);
  // Holds only if the windows are closed in reverse order and each one also gives back the cells
  // under its shadow.
  EXPECT_EQ(before, kit::screen_cells());
  EXPECT_EQ(-1, kit::wclose());
  EXPECT_EQ(kit::W_NOACTIVE, kit::winfo.errnum);
}

TEST_F(KitTest, WindowOutputIsClippedToTheInside) {
  ASSERT_GT(kit::wopen(2, 2, 5, 8, 0, 7, 0x1F), 0);  // inside: rows 3-4, columns 3-7
  // Inner column 2 is screen column 5, which leaves columns 5 to 7. The text is cut to "abc" and
  // the call still succeeds; only a start outside the window, as in row 2 below, is an error.
  EXPECT_EQ(0, kit::wprints(0, 2, 0x1E, "abcdefgh"));
  EXPECT_EQ("abc", row(3, 5, 3));
  EXPECT_EQ(179, ch(3, 8));  // the border is untouched
  EXPECT_EQ(-1, kit::wprints(2, 0, 0x1E, "x"));
  EXPECT_EQ(kit::W_INVCOORD, kit::winfo.errnum);
  EXPECT_EQ(-1, kit::wgotoxy(0, 5));
  EXPECT_EQ(kit::W_INVCOORD, kit::wchkcoord(0, 5));
  EXPECT_EQ(kit::W_NOERROR, kit::wchkcoord(1, 4));
}

TEST_F(KitTest, WputsWrapsAndScrollsInsideTheWindow) {
  ASSERT_GT(kit::wopen(0, 0, 3, 6, 5, 7, 0x1F), 0);  // inside 2 rows x 5 columns
  // The text fills the first line at "12345" and wraps. The line feed after "678" scrolls once,
  // the one after "xy" scrolls again, which leaves "xy" on the upper line and the cursor at the
  // start of the empty lower one.
  kit::wputs("12345678\nxy\n");
  // "12345" and "678" scrolled away; "xy" then an empty last line.
  EXPECT_EQ("xy   ", row(1, 1, 5));
  EXPECT_EQ("     ", row(2, 1, 5));
  int r, c;
  kit::wreadcur(&r, &c);
  EXPECT_EQ(1, r);
  EXPECT_EQ(0, c);
}

TEST_F(KitTest, ClearToEndOfLineAndScroll) {
  ASSERT_GT(kit::wopen(0, 0, 4, 11, 0, 7, 0x1F), 0);  // inside rows 1-3, columns 1-10
  kit::wprints(0, 0, 0x1F, "0123456789");
  kit::wprints(1, 0, 0x1F, "abcdefghij");
  kit::wprints(2, 0, 0x1F, "ABCDEFGHIJ");
  kit::wgotoxy(0, 4);
  // Clears from the cursor, its own cell included, up to the border: "0123" stays.
  kit::wclreol();
  EXPECT_EQ("0123      ", row(1, 1, 10));
  kit::wscroll(1, 0x1F);
  EXPECT_EQ("abcdefghij", row(1, 1, 10));
  EXPECT_EQ("          ", row(3, 1, 10));
  // A negative count scrolls down. The rows were "abcdefghij", "ABCDEFGHIJ" and blank; two steps
  // down leave only the first of them, now at the bottom.
  kit::wscroll(-2, 0x1F);
  EXPECT_EQ("          ", row(1, 1, 10));
  EXPECT_EQ("abcdefghij", row(3, 1, 10));
  EXPECT_EQ(179, ch(1, 0));
}

TEST_F(KitTest, ScreenFileHoldsCharacterThenAttributeRowByRow) {
  std::string path = ::testing::TempDir() + "/screen.bin";
  kit::printc(0, 0, 0x1E, 'A');
  kit::printc(1, 79, 0x70, 'Z');
  ASSERT_EQ(0, kit::scrntodisk(path));
  std::string data;
  ASSERT_EQ(0, platform::read_file(path, &data));
  // 25 rows of 80 cells with two bytes each.
  ASSERT_EQ(4000u, data.size());
  EXPECT_EQ('A', data[0]);
  EXPECT_EQ(0x1E, data[1]);
  // Row 1, column 79 is cell 159, so its character is byte 318 and its attribute byte 319.
  EXPECT_EQ('Z', data[2 * (80 + 79)]);
  EXPECT_EQ(0x70, data[2 * (80 + 79) + 1]);
  EXPECT_EQ(' ', data[2]);
  EXPECT_EQ(7, data[3]);
  kit::cclrscrn(7);
  ASSERT_EQ(0, kit::disktoscrn(path));
  EXPECT_EQ('Z', ch(1, 79));
  EXPECT_EQ(-1, kit::scrntodisk("/nonexistent-dir/x"));
  EXPECT_EQ(kit::W_NOTFILE, kit::winfo.errnum);
}

TEST_F(KitTest, ScreenSizeFollowsTheTerminalWithinLimits) {
  struct Case {
    int rows, cols, want_rows;
  } cases[] = {{25, 80, 25}, {43, 132, 43}, {60, 80, 50}, {10, 40, 25}};
  for (const Case& c : cases) {
    kit::videoinit(c.rows, c.cols);
    // Rows are held between 25 and 50: 60 becomes 50 and 10 becomes 25.
    EXPECT_EQ(c.want_rows, kit::vinfo.numrows);
    EXPECT_EQ(static_cast<size_t>(c.want_rows * kit::vinfo.numcols), kit::screen_cells().size());
  }
}

TEST_F(KitTest, WaitDropsTypeAheadButKeyReadKeepsIt) {
  kit::kbput('a');
  kit::kbput('b');
  // Keys put back come out in the order they went in, and 'b' stays queued. The wait below must
  // return neither it nor 'c', only the key from the source.
  EXPECT_EQ('a', kit::readkeyt(0));
  kit::kbput('c');
  keys({'d'});
  kit::kbput('e');
  EXPECT_EQ('d', kit::waitkeyt(18));  // 'e' was typed ahead and dropped
  EXPECT_EQ(-1, kit::waitkeyt(18));
  EXPECT_TRUE(kit::keys_exhausted());
}

TEST_F(KitTest, HelpContextPushPop) {
  kit::whelpcat(12);
  kit::whelpush();
  kit::whelpcat(40);
  EXPECT_EQ(40, kit::winfo.help);
  kit::whelpop();
  EXPECT_EQ(12, kit::winfo.help);
  kit::whelpop();  // nothing pushed: unchanged
  EXPECT_EQ(12, kit::winfo.help);
  // F1 with a help file shows the context and the wait goes on.
  kit::whelpdef("HELP.HLP");
  keys({kit::Key_F1, kit::Key_Esc, 'z'});
  // F1 opens the help window, Esc closes it and only 'z' reaches the caller, so no window may be
  // left at the end.
  EXPECT_EQ('z', kit::getkey());
  kit::whelpdef("");
  EXPECT_EQ(0, kit::winfo.total);
}

TEST_F(KitTest, StringHelpers) {
  char s[40] = "  Hello World  ";
  EXPECT_STREQ("  Hello World", kit::strtrim(s));
  EXPECT_STREQ("Hello World", kit::strltrim(s));
  EXPECT_TRUE(kit::strblank("   "));
  EXPECT_TRUE(kit::strblank(""));
  EXPECT_FALSE(kit::strblank(" x "));
  // The leading blanks are gone from s itself, so strltrim moved the text within the buffer and
  // did not merely return a later pointer.
  EXPECT_STREQ("Hello_World", kit::strchg(s, ' ', '_'));
  char t[16] = "a %ID% b";
  EXPECT_NE(nullptr, kit::strsrep(t, "%ID%", "BBS1", sizeof t));
  EXPECT_STREQ("a BBS1 b", t);
  EXPECT_EQ(nullptr, kit::strsrep(t, "%ID%", "x", sizeof t));
  char u[12] = "x %id% y";
  // The result would need 8 - 4 + 13 = 17 characters and the terminator, more than the 12 bytes
  // given. A replacement that does not fit must leave the buffer as it was.
  EXPECT_EQ(nullptr, kit::strisrep(u, "%ID%", "TOO_LONG_TEXT", sizeof u));  // would not fit
  EXPECT_STREQ("x %id% y", u);
  EXPECT_NE(nullptr, kit::strisrep(u, "%ID%", "Q", sizeof u));
  EXPECT_STREQ("x Q y", u);
  // The text sought comes first, and the result points into the second string, whose own spelling
  // is kept.
  EXPECT_STREQ("World", kit::striinc("WORLD", "Hello World"));
  EXPECT_EQ(nullptr, kit::striinc("moon", "Hello World"));
}
