// Terminal drawing: attribute to colour sequences, monochrome mapping, code
// page 437 glyphs, redrawing only changed cells, and key sequence decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/cp437.h"
#include "ui/keydecode.h"
#include "ui/kit.h"
#include "ui/render.h"

// Checks both directions of terminal traffic without a terminal. Attributes and code page 437
// bytes must turn into exact escape sequences and UTF-8, and the renderer compares a cell array
// with the view left by its previous call, so the same view has to be passed each time. Key
// decoding pulls bytes through a callback until they make up a key.
TEST(Render, AttributesToSgr) {
  struct Case {
    int attr;
    bool mono;
    const char* sgr;
  } cases[] = {
      {0x07, false, "\x1b[0;37;40m"},
      {0x1F, false, "\x1b[0;97;44m"},     // bright white on blue
      {0x4E, false, "\x1b[0;93;41m"},     // yellow (brown + intensity) on red
      {0xCF, false, "\x1b[0;97;41;5m"},   // blink
      {0x36, false, "\x1b[0;33;46m"},     // brown on cyan
      {0x1F, true, "\x1b[0;7m"},          // coloured background: reversed
      {0x0F, true, "\x1b[0;1m"},          // bright
      {0x01, true, "\x1b[0;4m"},          // blue on black: underline
      {0x87, true, "\x1b[0;5m"},
      {0x00, true, "\x1b[0;8m"},          // invisible stays invisible
  };
  // The top bit is blink, the next three the background and the low four the foreground: 0xCF is
  // blink, 4 and 15, which gives 5, 41 and 97. The PC's colour order differs from the terminal's,
  // so background 1, blue, becomes 44.
  for (const Case& c : cases) EXPECT_EQ(c.sgr, ui::attr_to_sgr(c.attr, c.mono)) << std::hex << c.attr;
}

TEST(Render, Cp437Glyphs) {
  struct Case {
    uint8_t c;
    char32_t u;
  } cases[] = {{'A', U'A'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xDB, U'\u2588'},
               {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
               {0x01, U'\u263A'}, {0x00, U' '}, {0x7F, U'\u2302'}, {0xE1, U'\u00DF'}};
  for (const Case& c : cases) EXPECT_EQ(c.u, ui::cp437_to_unicode(c.c)) << int{c.c};
  EXPECT_EQ("\xC2\xB7" "5\xC2\xB7 x\n", ui::cp437_to_utf8("\xFA" "5\xFA x\n"));
}

TEST(Render, OnlyChangedCellsAreRedrawn) {
  std::vector<uint16_t> cells(25 * 80, ' ' | 7 << 8);
  ui::TerminalView view;
  view.term_rows = 25;
  view.term_cols = 80;
  std::string first = ui::render_diff(cells, 25, 80, false, 0, 0, false, &view);
  EXPECT_GT(first.size(), 2000u);  // everything once
  std::string none = ui::render_diff(cells, 25, 80, false, 0, 0, false, &view);
  // The view already holds this picture, so only the sequence that hides the cursor remains.
  EXPECT_EQ("\x1b[?25l", none);
  cells[3 * 80 + 10] = 'X' | 0x1E << 8;
  cells[3 * 80 + 11] = 'Y' | 0x1E << 8;
  std::string two = ui::render_diff(cells, 25, 80, false, 3, 12, true, &view);
  // Terminal positions count from 1: row 3, column 10 becomes 4;11. Y follows X with the same
  // attribute and needs neither a move nor a colour, and the cursor goes to 3, 12 at the end.
  EXPECT_EQ("\x1b[?25l\x1b[4;11H\x1b[0;93;44mXY\x1b[4;13H\x1b[?25h", two);
}

TEST(Render, SmallTerminalIsClipped) {
  std::vector<uint16_t> cells(25 * 80, 'a' | 7 << 8);
  ui::TerminalView view;
  view.term_rows = 10;
  view.term_cols = 20;
  std::string out = ui::render_diff(cells, 25, 80, false, 0, 0, false, &view);
  // Row 11 and column 21 are the first ones outside a terminal of 10 by 20.
  EXPECT_EQ(std::string::npos, out.find("\x1b[11;"));
  EXPECT_EQ(std::string::npos, out.find(";21H"));
}

TEST(Keys, TerminalSequencesDecode) {
  struct Case {
    std::vector<int> bytes;
    int key;
  } cases[] = {
      {{'a'}, 'a'},
      {{'\r'}, kit::Key_Enter},
      {{'\n'}, kit::Key_Enter},
      {{0x7F}, kit::Key_BackSpace},
      {{0x1B}, kit::Key_Esc},                      // lone Esc
      {{0x1B, '[', 'A'}, kit::Key_Up},
      {{0x1B, '[', 'B'}, kit::Key_Down},
      {{0x1B, 'O', 'P'}, kit::Key_F1},
      {{0x1B, '[', '1', '1', '~'}, kit::Key_F1},
      {{0x1B, '[', '5', '~'}, kit::Key_PgUp},
      {{0x1B, '[', '1', ';', '5', 'C'}, kit::Key_Right},
      {{0x1B, '[', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '~', 'q'}, 'q'},  // unknown
      {{0xC3, 0xA9, 'y'}, 'y'},                    // a UTF-8 letter is skipped
      {{}, -2},
  };
  for (const Case& c : cases) {
    size_t i = 0;
    // -1 means that no byte came in time, which is how a lone Esc is told from the start of a
    // sequence; -2 below is the end of input.
    auto next = [&](int) { return i < c.bytes.size() ? c.bytes[i++] : -1; };
    int want = c.key;
    if (c.bytes.empty()) {
      EXPECT_EQ(-2, ui::decode_key([](int) { return -2; }, 10));
      continue;
    }
    EXPECT_EQ(want, ui::decode_key(next, 10)) << c.bytes.size();
  }
}
