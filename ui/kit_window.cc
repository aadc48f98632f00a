// The kit's windows: a stack of framed windows, each remembering the screen
// under its frame and shadow, with output positioned inside its frame.
#include <algorithm>
#include <cstring>

#include "ui/kit.h"
#include "ui/kit_internal.h"

namespace kit {

// top-left, top, top-right, left, right, bottom-left, bottom, bottom-right,
// cross, left tee, right tee, top tee, bottom tee.
const uint8_t kBorders[6][13] = {
    {218, 196, 191, 179, 179, 192, 196, 217, 197, 195, 180, 194, 193},  // single
    {201, 205, 187, 186, 186, 200, 205, 188, 206, 204, 185, 203, 202},  // double
    {214, 196, 183, 186, 186, 211, 196, 189, 215, 199, 182, 210, 208},  // single across, double down
    {213, 205, 184, 179, 179, 212, 205, 190, 216, 198, 181, 209, 207},  // double across, single down
    {219, 223, 219, 219, 219, 219, 220, 219, 219, 219, 219, 219, 221},  // solid blocks
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},                // blanks
};

Window* top_window() {
  auto& w = state().windows;
  return w.empty() ? nullptr : &w.back();
}

namespace {

// Sets winfo.errnum on failure and leaves it as it was on success, so an older error code can
// outlive a later successful wputc or wtitle.
Window* active_or_error() {
  Window* w = top_window();
  if (!w) winfo.errnum = W_NOACTIVE;
  return w;
}

void draw_frame(const Window& w) {
  const uint8_t* b = kBorders[w.btype];
  putcell(w.srow, w.scol, b[0], w.battr);
  putcell(w.srow, w.ecol, b[2], w.battr);
  putcell(w.erow, w.scol, b[5], w.battr);
  putcell(w.erow, w.ecol, b[7], w.battr);
  // Both edge loops start one cell in and stop one short, so the corners drawn above are not
  // overwritten.
  for (int c = w.scol + 1; c < w.ecol; ++c) {
    putcell(w.srow, c, b[1], w.battr);
    putcell(w.erow, c, b[6], w.battr);
  }
  for (int r = w.srow + 1; r < w.erow; ++r) {
    putcell(r, w.scol, b[3], w.battr);
    putcell(r, w.ecol, b[4], w.battr);
  }
}

// Places the cursor on the screen at the window's cursor.
void sync_cursor(const Window& w) {
  // The window keeps its cursor relative to its inside, and this turns it into a screen position.
  // The clamp holds the result on the screen whatever the window's size.
  state().cur_row = std::clamp(w.top() + w.row, 0, vinfo.numrows - 1);
  state().cur_col = std::clamp(w.left() + w.col, 0, vinfo.numcols - 1);
}

}  // namespace

int wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr) {
  // btype indexes the six rows of kBorders, so it is checked before anything else happens. A
  // refused open returns 0, draws nothing and uses up no handle.
  if (btype < 0 || btype > 5) {
    winfo.errnum = W_INVFORMT;
    return 0;
  }
  // The frame must lie wholly on the screen and span at least two rows and two columns, so that
  // its four corners are separate cells: with srow 3, erow must be 4 or more.
  if (srow < 0 || scol < 0 || erow >= vinfo.numrows || ecol >= vinfo.numcols || erow < srow + 1 ||
      ecol < scol + 1) {
    winfo.errnum = W_INVCOORD;
    return 0;
  }
  Window w;
  w.handle = state().next_handle++;
  w.srow = srow;
  w.scol = scol;
  w.erow = erow;
  w.ecol = ecol;
  w.btype = btype;
  w.battr = battr & 0xFF;
  // Both start equal, but wtextattr later changes textattr alone; wattr stays the attribute passed
  // on when wputc scrolls.
  w.wattr = w.textattr = wattr & 0xFF;
  // This must come before draw_frame: it is the picture wclose puts back, and a later save would
  // capture the window itself.
  w.under = wsave(srow, scol, erow, ecol);
  draw_frame(w);
  for (int r = w.top(); r <= w.bottom(); ++r)
    for (int c = w.left(); c <= w.right(); ++c) putcell(r, c, ' ', w.wattr);
  // w is moved from here, so the lines below reach the window through back().
  state().windows.push_back(std::move(w));
  winfo.active = state().windows.back().handle;
  winfo.total = static_cast<int>(state().windows.size());
  winfo.errnum = W_NOERROR;
  sync_cursor(state().windows.back());
  touched();
  return winfo.active;
}

int wclose() {
  Window* w = active_or_error();
  if (!w) return -1;
  // The two shadow strips hold a saved picture only once wshadow has run, hence the test. The
  // window is popped after the restores because w points into the stack.
  if (w->has_shadow) {
    wrestore(w->shadow_bottom);
    wrestore(w->shadow_right);
  }
  wrestore(w->under);
  state().windows.pop_back();
  winfo.total = static_cast<int>(state().windows.size());
  // Handle 0 means that no window is open, the same value wopen returns on failure.
  winfo.active = winfo.total ? state().windows.back().handle : 0;
  if (Window* t = top_window()) sync_cursor(*t);
  winfo.errnum = W_NOERROR;
  touched();
  return 0;
}

// Confirms that handle belongs to the top window. A window lower in the stack gives W_NOTFOUND,
// and the stack order is left as it is.
int wactiv(int handle) {
  Window* w = active_or_error();
  if (!w) return -1;
  if (w->handle != handle) {
    winfo.errnum = W_NOTFOUND;
    return -1;
  }
  return 0;
}

int wtitle(const char* text, int position, int attr) {
  Window* w = active_or_error();
  if (!w) return -1;
  int width = w->ecol - w->scol - 1;
  int len = static_cast<int>(std::strlen(text));
  if (len > width) len = width;
  // Position 2 centres, 1 aligns right and other values align left. With scol 10 and ecol 31 the
  // width is 20, so a 6-character title starts at column 18, 25 or 11 respectively; the corners
  // stay uncovered.
  int col = position == 2 ? w->scol + 1 + (width - len) / 2 : position == 1 ? w->ecol - len : w->scol + 1;
  for (int i = 0; i < len; ++i) putcell(w->srow, col + i, static_cast<unsigned char>(text[i]), attr);
  touched();
  return 0;
}

int wshadow(int attr) {
  Window* w = active_or_error();
  if (!w) return -1;
  // A second call would save cells that are already shaded, and wclose would then put the shading
  // back instead of the original screen.
  if (w->has_shadow) return 0;
  // Two columns to the right (one row down) and one row below (two columns
  // in): the characters stay, their attribute becomes attr.
  w->shadow_right = wsave(w->srow + 1, w->ecol + 1, w->erow + 1, w->ecol + 2);
  // Both strips are saved before either is shaded. For a frame from 2,5 to 6,20 they are rows 3 to
  // 7 of columns 21 and 22, and row 7 from column 7 to 20, so they don't overlap.
  w->shadow_bottom = wsave(w->erow + 1, w->scol + 2, w->erow + 1, w->ecol);
  w->has_shadow = true;
  // The low byte of a cell is its character; it is written back with the new attribute.
  auto shade = [&](int r, int c) { putcell(r, c, cell(r, c) & 0xFF, attr); };
  for (int r = w->srow + 1; r <= w->erow + 1; ++r) {
    shade(r, w->ecol + 1);
    shade(r, w->ecol + 2);
  }
  for (int c = w->scol + 2; c <= w->ecol; ++c) shade(w->erow + 1, c);
  touched();
  return 0;
}

int wmessage(const char* text, int border, int offset, int attr) {
  Window* w = active_or_error();
  if (!w) return -1;
  int row = border == 1 ? w->erow : w->srow;
  int width = w->ecol - w->scol - 1;
  int len = static_cast<int>(std::strlen(text));
  if (len > width) len = width;
  int col = w->scol + 1 + offset;
  // The second condition keeps the text off the right corner when offset pushes it along: with
  // scol 10, ecol 20 and offset 6, at most columns 17 to 19 are written.
  for (int i = 0; i < len && col + i < w->ecol; ++i)
    putcell(row, col + i, static_cast<unsigned char>(text[i]), attr);
  touched();
  return 0;
}

// Affects later output from wputc and wclreol; cells already drawn keep their attribute.
int wtextattr(int attr) {
  Window* w = active_or_error();
  if (!w) return -1;
  w->textattr = attr & 0xFF;
  return 0;
}

// Without a window the four outputs are left unwritten, so the caller must test the result before
// using them.
bool wcorners(int* srow, int* scol, int* erow, int* ecol) {
  Window* w = top_window();
  if (!w) return false;
  *srow = w->srow;
  *scol = w->scol;
  *erow = w->erow;
  *ecol = w->ecol;
  return true;
}

// Returns the error code itself rather than -1. It doesn't store W_INVCOORD in winfo.errnum, which
// is why wgotoxy, wprints and wprintc do so themselves.
int wchkcoord(int row, int col) {
  Window* w = active_or_error();
  if (!w) return W_NOACTIVE;
  if (row < 0 || col < 0 || w->top() + row > w->bottom() || w->left() + col > w->right()) return W_INVCOORD;
  return W_NOERROR;
}

int wrows() {
  Window* w = top_window();
  return w ? w->bottom() - w->top() + 1 : 0;
}
int wcols() {
  Window* w = top_window();
  return w ? w->right() - w->left() + 1 : 0;
}

int wgotoxy(int row, int col) {
  Window* w = active_or_error();
  if (!w) return -1;
  if (wchkcoord(row, col) != W_NOERROR) {
    winfo.errnum = W_INVCOORD;
    return -1;
  }
  w->row = row;
  w->col = col;
  sync_cursor(*w);
  touched();
  return 0;
}

// Gives 0,0 when no window is open, which looks the same as a cursor at the window's home
// position.
void wreadcur(int* row, int* col) {
  Window* w = top_window();
  *row = w ? w->row : 0;
  *col = w ? w->col : 0;
}

int wputc(int ch) {
  Window* w = active_or_error();
  if (!w) return -1;
  int height = w->bottom() - w->top() + 1;
  int width = w->right() - w->left() + 1;
  if (height <= 0 || width <= 0) return -1;
  // A newline also returns to column 0, a carriage return stays on its row, and a backspace moves
  // left without erasing and stops at column 0.
  if (ch == '\n') {
    w->col = 0;
    ++w->row;
  } else if (ch == '\r') {
    w->col = 0;
  } else if (ch == '\b') {
    if (w->col > 0) --w->col;
  } else {
    putcell(w->top() + w->row, w->left() + w->col, ch, w->textattr);
    // The wrap happens as soon as the last column is filled. In a window 20 wide, 20 characters
    // followed by a newline therefore move down two rows and leave a blank one.
    if (++w->col >= width) {
      w->col = 0;
      ++w->row;
    }
  }
  // One call moves down at most one row, so scrolling by a single line is enough to bring the
  // cursor back to the last row.
  if (w->row >= height) {
    scroll_region(w->top(), w->left(), w->bottom(), w->right(), 1, w->wattr);
    w->row = height - 1;
  }
  sync_cursor(*w);
  touched();
  return 0;
}

int wputs(const char* text) {
  if (!active_or_error()) return -1;
  // The cast keeps characters from 0x80 up as positive codes where char is signed.
  for (; *text; ++text) wputc(static_cast<unsigned char>(*text));
  return 0;
}

int wprints(int row, int col, int attr, const char* text) {
  Window* w = active_or_error();
  if (!w) return -1;
  if (wchkcoord(row, col) != W_NOERROR) {
    winfo.errnum = W_INVCOORD;
    return -1;
  }
  // Text is cut at the right edge instead of wrapping, newlines get no special treatment, and the
  // window's cursor doesn't move.
  for (int c = col; *text && w->left() + c <= w->right(); ++text, ++c)
    putcell(w->top() + row, w->left() + c, static_cast<unsigned char>(*text), attr);
  touched();
  return 0;
}

int wprintc(int row, int col, int attr, int ch) {
  Window* w = active_or_error();
  if (!w) return -1;
  if (wchkcoord(row, col) != W_NOERROR) {
    winfo.errnum = W_INVCOORD;
    return -1;
  }
  putcell(w->top() + row, w->left() + col, ch, attr);
  touched();
  return 0;
}

int wcenters(int row, int attr, const char* text) {
  Window* w = active_or_error();
  if (!w) return -1;
  int width = w->right() - w->left() + 1;
  int len = static_cast<int>(std::strlen(text));
  // Text that is too long starts at column 0 and wprints cuts its end. An odd spare cell goes to
  // the right: 5 characters in a width of 20 start at column 7, leaving 8 cells after them.
  int col = len >= width ? 0 : (width - len) / 2;
  return wprints(row, col, attr, text);
}

int wcclear(int attr) {
  Window* w = active_or_error();
  if (!w) return -1;
  for (int r = w->top(); r <= w->bottom(); ++r)
    for (int c = w->left(); c <= w->right(); ++c) putcell(r, c, ' ', attr);
  w->row = w->col = 0;
  sync_cursor(*w);
  touched();
  return 0;
}

// Clears from the cursor to the right edge, including the cursor's own cell, and leaves the cursor
// in place.
int wclreol() {
  Window* w = active_or_error();
  if (!w) return -1;
  for (int c = w->left() + w->col; c <= w->right(); ++c) putcell(w->top() + w->row, c, ' ', w->textattr);
  touched();
  return 0;
}

int wscroll(int lines, int attr) {
  Window* w = active_or_error();
  if (!w) return -1;
  scroll_region(w->top(), w->left(), w->bottom(), w->right(), lines, attr);
  return 0;
}

}  // namespace kit
