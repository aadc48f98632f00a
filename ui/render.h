// Drawing the kit's screen on an ANSI terminal: PC attributes as SGR colour
// sequences (with the monochrome mapping), code page 437 as UTF-8, and only
// the cells that changed since the last drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// SGR sequence ("\x1b[0;...m") for a PC attribute.  Colour: foreground and
// background in the ANSI order, intensity as the bright foreground, blink as
// SGR 5.  Monochrome: a non-black background shows reversed, everything else
// light grey on black, keeping intensity, blink and underline (blue on black).
std::string attr_to_sgr(int attr, bool mono);

// Monochrome mapping of a PC attribute: 0x70 for a non-black background,
// else 0x07 (0x01 for blue text, the underline), with intensity and blink.
int mono_attr(int attr);

// What the terminal shows: the cells drawn last, its size, and the attribute
// in effect.  A fresh view has nothing drawn, so the first drawing is whole.
struct TerminalView {
  std::vector<uint16_t> shown;  // 0 = unknown
  int term_rows = 0, term_cols = 0;
  int last_attr = -1;
};

// Bytes that bring the terminal from view->shown to cells (rows x cols),
// clipped to the terminal's size, then place (or hide) the cursor.  Updates
// the view.
std::string render_diff(const std::vector<uint16_t>& cells, int rows, int cols, bool mono, int cur_row,
                        int cur_col, bool cur_visible, TerminalView* view);

}  // namespace ui
