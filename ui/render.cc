// ANSI rendering of the cell screen.
#include "ui/render.h"

#include <algorithm>

#include "ui/cp437.h"

namespace ui {

namespace {

// PC colour number -> ANSI colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_num(std::string* out, int n) { *out += std::to_string(n); }

// "ESC[row;colH" for a 0-based position.
void append_goto(std::string* out, int row, int col) {
  *out += "\x1b[";
  append_num(out, row + 1);
  *out += ';';
  append_num(out, col + 1);
  *out += 'H';
}

}  // namespace

int mono_attr(int attr) {
  int keep = attr & 0x88;  // intensity, blink
  // Any background bit selects reverse video, and the intensity bit is dropped: 0x1F becomes 0x70,
  // and 0x9F becomes 0xF0 because blink is kept.
  if (attr & 0x70) return 0x70 | (attr & 0x80);
  if ((attr & 0x07) == 0x01) return 0x01 | keep;
  if ((attr & 0x07) == 0x00) return (attr & 0x80);  // black on black stays hidden
  return 0x07 | keep;
}

std::string attr_to_sgr(int attr, bool mono) {
  // The leading 0 resets earlier attributes, so each sequence is complete in itself and nothing
  // has to be switched off.
  std::string s = "\x1b[0";
  if (mono) {
    int m = mono_attr(attr);
    if (m & 0x70) s += ";7";
    if (m & 0x08) s += ";1";
    if ((m & 0x07) == 0x01) s += ";4";
    if ((m & 0x77) == 0) s += ";8";
    if (m & 0x80) s += ";5";
    s += 'm';
    return s;
  }
  // Attribute 0x1E has foreground 6 with intensity and background 1, which gives "\x1b[0;93;44m".
  // The background has three bits because the fourth is blink.
  int fg = kAnsiColour[attr & 7], bg = kAnsiColour[(attr >> 4) & 7];
  s += ';';
  append_num(&s, (attr & 0x08 ? 90 : 30) + fg);
  s += ';';
  append_num(&s, 40 + bg);
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

std::string render_diff(const std::vector<uint16_t>& cells, int rows, int cols, bool mono, int cur_row,
                        int cur_col, bool cur_visible, TerminalView* view) {
  std::string out;
  size_t n = static_cast<size_t>(rows * cols);
  if (view->shown.size() != n) {
    view->shown.assign(n, 0);
    view->last_attr = -1;
  }
  int vr = std::min(rows, view->term_rows > 0 ? view->term_rows : rows);
  int vc = std::min(cols, view->term_cols > 0 ? view->term_cols : cols);
  out += "\x1b[?25l";
  for (int r = 0; r < vr; ++r) {
    int at_col = -1;  // column the terminal cursor is at on this row, -1 unknown
    for (int c = 0; c < vc; ++c) {
      size_t i = static_cast<size_t>(r * cols + c);
      uint16_t v = cells[i];
      // Zero marks an unknown cell in shown, so a cell whose real value is 0 can't be trusted as
      // drawn and is sent each time.
      if (view->shown[i] == v && v != 0) continue;
      // Neighbouring changed cells need no new position, since printing one moves the terminal's
      // cursor to the next.
      if (at_col != c) append_goto(&out, r, c);
      int attr = v >> 8;
      if (attr != view->last_attr) {
        out += attr_to_sgr(attr, mono);
        view->last_attr = attr;
      }
      append_utf8(&out, static_cast<uint8_t>(v & 0xFF));
      // The view is updated as if the bytes had already arrived, so the caller must send the
      // results complete and in order, or later differences start from a wrong picture.
      view->shown[i] = v;
      at_col = c + 1;
    }
  }
  if (cur_visible && cur_row < vr && cur_col < vc) {
    append_goto(&out, cur_row, cur_col);
    out += "\x1b[?25h";
  }
  return out;
}

}  // namespace ui
