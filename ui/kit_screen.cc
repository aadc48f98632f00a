// The kit's screen: start-up, cursor, direct cell output, scrolling, regions
// and the whole screen to and from a file.
#include <algorithm>
#include <cstring>

#include "platform/file.h"
#include "platform/system.h"
#include "ui/kit.h"
#include "ui/kit_internal.h"

namespace kit {

// Holds the screen as one array of 16-bit cells and gives drawing, scrolling, region and file
// operations over it. putcell is the clipped write beneath the text and fill calls; it does not
// signal the renderer, so its callers draw first and then call touched once, which runs the output
// hook if one is set. vinfo gives the array its shape, so its size may change only together with
// the cells, as videoinit does.
VideoInfo vinfo;
WindowInfo winfo;

KitState& state() {
  // A screen of the default size exists before videoinit, so services used
  // early (a log line at start-up) draw into it instead of into nothing.
  static KitState s = [] {
    KitState k;
    k.cells.assign(static_cast<size_t>(vinfo.numrows * vinfo.numcols), static_cast<uint16_t>(' ' | 7 << 8));
    return k;
  }();
  return s;
}

void set_output_hook(std::function<void()> hook) { state().output_hook = std::move(hook); }

void touched() {
  if (state().output_hook) state().output_hook();
}

void videoinit(int rows, int cols) {
  KitState& s = state();
  // Out-of-range sizes are adjusted, not refused: 60 rows become 50, and a width under 80 becomes
  // 80.
  vinfo.numrows = std::clamp(rows, 25, 50);
  vinfo.numcols = cols < 80 ? 80 : cols;
  s.cells.assign(static_cast<size_t>(vinfo.numrows * vinfo.numcols), static_cast<uint16_t>(' ' | 7 << 8));
  s.cur_row = s.cur_col = 0;
  s.cur_visible = true;
  // Windows are dropped without restoring what lay under them, as the cells were just blanked.
  // Handles start again at 1, so older ones must not be kept. The output hook and cursor size
  // survive.
  s.windows.clear();
  s.next_handle = 1;
  winfo = WindowInfo{};
  touched();
}

int msinit() { return 0; }
void mssupport(int) {}

void hidecur() {
  state().cur_visible = false;
  touched();
}
void showcur() {
  state().cur_visible = true;
  touched();
}
bool cursor_visible() { return state().cur_visible; }
void readcur(int* row, int* col) {
  *row = state().cur_row;
  *col = state().cur_col;
}
void gotoxy_(int row, int col) {
  // Keeps the cursor on the screen, so readchat has a real cell to read.
  state().cur_row = std::clamp(row, 0, vinfo.numrows - 1);
  state().cur_col = std::clamp(col, 0, vinfo.numcols - 1);
  touched();
}
void getcursz(int* start, int* end) {
  *start = state().cur_start;
  *end = state().cur_end;
}
void setcursz(int start, int end) {
  state().cur_start = start;
  state().cur_end = end;
}

uint16_t cell(int row, int col) {
  // The 0 differs from a blank cell, which is 0x0720 in attribute 7.
  if (row < 0 || col < 0 || row >= vinfo.numrows || col >= vinfo.numcols) return 0;
  return state().cells[static_cast<size_t>(row * vinfo.numcols + col)];
}

void putcell(int row, int col, int ch, int attr) {
  if (row < 0 || col < 0 || row >= vinfo.numrows || col >= vinfo.numcols) return;
  // Character in the low byte, attribute in the high: 'A' in 0x1F is stored as 0x1F41. The masks
  // keep an oversized ch from spilling into the attribute.
  state().cells[static_cast<size_t>(row * vinfo.numcols + col)] =
      static_cast<uint16_t>((ch & 0xFF) | (attr & 0xFF) << 8);
}

void fill_(int srow, int scol, int erow, int ecol, int ch, int attr) {
  for (int r = srow; r <= erow; ++r)
    for (int c = scol; c <= ecol; ++c) putcell(r, c, ch, attr);
  touched();
}

void prints(int row, int col, int attr, const char* text) {
  // Text past the right edge is dropped, and a negative col loses its leading characters while the
  // rest keeps its place.
  for (int c = col; *text; ++text, ++c) putcell(row, c, static_cast<unsigned char>(*text), attr);
  touched();
}

void printc(int row, int col, int attr, int ch) {
  putcell(row, col, ch, attr);
  touched();
}

void cclrscrn(int attr) { fill_(0, 0, vinfo.numrows - 1, vinfo.numcols - 1, ' ', attr); }

int readchat() { return cell(state().cur_row, state().cur_col); }

void scroll_region(int srow, int scol, int erow, int ecol, int lines, int attr) {
  // Clipping comes first because the lambda below indexes the cells without a check.
  srow = std::max(srow, 0);
  scol = std::max(scol, 0);
  erow = std::min(erow, vinfo.numrows - 1);
  ecol = std::min(ecol, vinfo.numcols - 1);
  if (srow > erow || scol > ecol || lines == 0) return;
  auto& cells = state().cells;
  auto at = [&](int r, int c) -> uint16_t& { return cells[static_cast<size_t>(r * vinfo.numcols + c)]; };
  if (lines > 0) {
    // Goes top down so each source row is read before it is overwritten. Scrolling rows 5 to 10 by
    // 2 puts row 7 in row 5 and blanks rows 9 and 10; lines of 6 or more blank them all.
    for (int r = srow; r <= erow; ++r)
      for (int c = scol; c <= ecol; ++c)
        at(r, c) = r + lines <= erow ? at(r + lines, c) : static_cast<uint16_t>(' ' | (attr & 0xFF) << 8);
  } else {
    int n = -lines;
    // Moving down needs the reverse order, bottom up, for the same reason.
    for (int r = erow; r >= srow; --r)
      for (int c = scol; c <= ecol; ++c)
        at(r, c) = r - n >= srow ? at(r - n, c) : static_cast<uint16_t>(' ' | (attr & 0xFF) << 8);
  }
  touched();
}

std::vector<uint16_t> screen_cells() { return state().cells; }

std::string row_text(int row, int col, int len) {
  std::string out;
  if (len < 0) len = vinfo.numcols - col;
  for (int c = col; c < col + len && c < vinfo.numcols; ++c) out += static_cast<char>(cell(row, c) & 0xFF);
  return out;
}

int scrntodisk(const std::string& path) {
  std::vector<uint8_t> bytes;
  bytes.reserve(state().cells.size() * 2);
  for (uint16_t v : state().cells) {
    // Bytes are written one by one, so the file layout does not depend on the machine's byte
    // order; 25 x 80 cells make 4,000 bytes.
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  platform::File f;
  size_t done = 0;
  // A short write or a failed close counts as failure too, so 0 means the whole screen was
  // accepted.
  if (f.open(path, platform::OpenMode::CreateTruncate) != 0 || f.write(bytes.data(), bytes.size(), &done) != 0 ||
      done != bytes.size() || f.close() != 0) {
    winfo.errnum = W_NOTFILE;
    return -1;
  }
  return 0;
}

int disktoscrn(const std::string& path) {
  std::string data;
  if (platform::read_file(path, &data) != 0) {
    winfo.errnum = W_NOTFILE;
    return -1;
  }
  // A file of another screen size restores the cells it has, row by row.
  auto& cells = state().cells;
  // A 25-row file on a 50-row screen of the same width fills the top half and leaves the rest as
  // it was; an odd last byte is ignored.
  size_t n = std::min(cells.size(), data.size() / 2);
  // The casts to uint8_t matter: a negative char such as 0xFA would otherwise sign-extend and
  // overwrite the attribute.
  for (size_t i = 0; i < n; ++i)
    cells[i] = static_cast<uint16_t>(static_cast<uint8_t>(data[2 * i]) | static_cast<uint8_t>(data[2 * i + 1]) << 8);
  touched();
  return 0;
}

Region wsave(int srow, int scol, int erow, int ecol) {
  Region r{srow, scol, erow, ecol, {}};
  // Cells off the screen are stored as 0 so that the list keeps one entry per position, the order
  // wrestore counts on.
  for (int row = srow; row <= erow; ++row)
    for (int c = scol; c <= ecol; ++c) r.cells.push_back(cell(row, c));
  return r;
}

void wrestore(const Region& r) {
  size_t i = 0;
  for (int row = r.srow; row <= r.erow; ++row)
    for (int c = r.scol; c <= r.ecol; ++c, ++i) {
      // i advances for off-screen positions too, keeping cells and positions in step. A default
      // Region has erow -1 and restores nothing.
      uint16_t v = r.cells[i];
      if (row >= 0 && c >= 0 && row < vinfo.numrows && c < vinfo.numcols)
        state().cells[static_cast<size_t>(row * vinfo.numcols + c)] = v;
    }
  touched();
}

long timer() { return static_cast<long>(platform::timer_ticks()); }

}  // namespace kit
