// ANSI welcome screen: the interpreter of colour and cursor sequences, and
// the screen image written for the interactive reader.
//
// Interpreter state for one text: cursor row and column, an in-sequence
// flag, up to 33 pending parameter characters, and a ring of 64 numeric
// parameters shared by all sequences of the text (a parameter a command does
// not use stays for the next command).  The ring's write and read positions
// step down from 63 to 0 and round again; a value is stored after the write
// position steps and read after the read position steps; equal positions
// mean empty.
#include "import/welcome.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "platform/file.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "util/paths.h"

namespace {

constexpr int kCols = 80;        // text columns 0..79
constexpr int kRows = 50;        // text rows 0..49
constexpr int kRowOffset = 2;    // text row r is drawn on window row r + 2
constexpr size_t kPendingMax = 33;
constexpr int kRing = 64;
constexpr int kNumberMax = 9999;  // larger parameters are held at this
constexpr int64_t kMaxWelcome = 1 << 20;

int g_attr = 7;  // current attribute, kept between texts

// PC colour of ANSI colour n (30+n, 40+n).
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class Ansi {
 public:
  Ansi(int line_end) : line_end_(line_end) {}

  void run(const char* text) {
    if (!kit::wcorners(&wsr_, &wsc_, &wer_, &wec_)) return;
    for (const char* p = text; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == 0x1B) {
        in_seq_ = true;
        continue;
      }
      if (!in_seq_) {
        plain(c);
        continue;
      }
      if (c == '2' && p[1] == 'J') {
        clear_window();
        g_attr = 7;
        ++p;
        in_seq_ = false;
        continue;
      }
      command(c);
    }
  }

 private:
  void plain(unsigned char c) {
    if (c == '\n') {
      if (line_end_ == 1) {
        col_ = 0;
        ++row_;
      }
      return;
    }
    if (row_ <= kRows - 1 && row_ < kit::vinfo.numrows) draw(row_ + kRowOffset, col_, c);
    if (++col_ > kCols - 1) {
      col_ = 0;
      ++row_;
    }
  }

  // A cell at window row r, column c (from the window's corner), clipped.
  void draw(int r, int c, int ch) {
    int sr = wsr_ + r, sc = wsc_ + c;
    if (sr > wer_ || sc > wec_) return;
    kit::putcell(sr, sc, ch, g_attr);
  }

  void clear_window() { kit::fill_(wsr_, wsc_, wer_, wec_, ' ', g_attr); }

  void clear_to_eol() {
    int sr = wsr_ + row_ + kRowOffset;
    if (sr > wer_) return;
    for (int sc = wsc_ + col_; sc <= wec_; ++sc) kit::putcell(sr, sc, ' ', g_attr);
  }

  void command(unsigned char c) {
    switch (c) {
      case '\n': case '[': case 's': case 0x1B:
        return;
      case 'u':
        break;
      case ';':
        if (!queue_pending()) push(1);
        return;
      case 'A': case 'B': case 'C': case 'D': {
        queue_pending();
        int n = pop(1);
        if (c == 'A') row_ = std::max(0, row_ - n);
        if (c == 'B') row_ = std::min(row_ + n, kNumberMax);
        if (c == 'C') {
          col_ += n;
          if (col_ > kCols - 1) {
            col_ = 0;
            ++row_;
          }
        }
        if (c == 'D') col_ = std::max(0, col_ - n);
        break;
      }
      case 'H': case 'f': case 'F':
        queue_pending();
        row_ = std::max(0, pop(1) - 1);
        col_ = std::clamp(pop(1) - 1, 0, kCols - 1);
        break;
      case 'K':
        clear_to_eol();
        break;
      case 'm': {
        queue_pending();
        while (!empty()) rendition(pop(0));
        break;
      }
      default:
        // Digits and every other character wait as pending characters; what
        // does not fit the buffer is dropped.
        if (pending_.size() < kPendingMax) pending_ += static_cast<char>(c);
        return;
    }
    in_seq_ = false;
  }

  void rendition(int p) {
    int fg = g_attr & 7, bg = (g_attr >> 4) & 7;
    switch (p) {
      case 0: g_attr = 7; return;
      case 1: g_attr |= 0x08; return;
      case 2: g_attr &= ~0x08; return;
      case 4: g_attr = (g_attr & ~7) | 1; return;
      case 5: case 6: g_attr |= 0x80; return;
      case 7: g_attr = (g_attr & 0x88) | bg | fg << 4; return;
      case 8: g_attr = (g_attr & ~7) | bg; return;
      default: break;
    }
    if (p >= 30 && p <= 37) g_attr = (g_attr & ~7) | kPcColour[p - 30];
    if (p >= 40 && p <= 47) g_attr = (g_attr & ~0x70) | kPcColour[p - 40] << 4;
  }

  // Queues the pending number when the pending characters start with digits;
  // the pending characters are cleared either way.  True when queued.
  bool queue_pending() {
    bool queued = false;
    if (!pending_.empty() && pending_[0] >= '0' && pending_[0] <= '9') {
      int v = 0;
      for (char d : pending_) {
        if (d < '0' || d > '9') break;
        v = std::min(v * 10 + (d - '0'), kNumberMax);
      }
      push(v);
      queued = true;
    }
    pending_.clear();
    return queued;
  }

  static int step(int pos) { return pos == 0 ? kRing - 1 : pos - 1; }
  bool empty() const { return write_ == read_; }
  void push(int v) {
    int next = step(write_);
    if (next == read_) return;  // full: the newest value is dropped
    write_ = next;
    ring_[write_] = v;
  }
  int pop(int fallback) {
    if (empty()) return fallback;
    read_ = step(read_);
    return ring_[read_];
  }

  int line_end_;
  int wsr_ = 0, wsc_ = 0, wer_ = -1, wec_ = -1;
  int row_ = 0, col_ = 0;
  bool in_seq_ = false;
  std::string pending_;
  int ring_[kRing] = {};
  int write_ = kRing - 1, read_ = kRing - 1;
};

}  // namespace

void RenderAnsi(const char* text, int line_end) {
  Ansi a(line_end);
  a.run(text);
  kit::gotoxy_(0, 0);  // output done: let the screen refresh
}

int RenderAnsi_Attribute() { return g_attr; }
void RenderAnsi_Set_Attribute(int attr) { g_attr = attr & 0xFF; }

int ShowWelcomeScreen(const char* source, const char* target) {
  g_attr = 7;
  // The file comes from the packet: at most kMaxWelcome bytes of it are read
  // (a screen of 80 x 50 cells with colour sequences needs far less).
  std::string raw;
  try {
    platform::File f;
    int64_t len = 0;
    if (f.open(source, platform::OpenMode::Read) != 0 || f.length(&len) != 0) return -1;
    raw.resize(static_cast<size_t>(std::min<int64_t>(len, kMaxWelcome)));
    size_t done = 0;
    if (f.read(raw.data(), raw.size(), &done) != 0) return -1;
    raw.resize(done);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Read in text mode (a 0x1A ends the text, a carriage return before a line
  // end is dropped); the text ends at its first NUL as well.
  std::string text;
  text.reserve(raw.size());
  TextFile in(std::move(raw));
  for (int c = in.get(); c > 0; c = in.get()) text += static_cast<char>(c);
  const int rows = kit::vinfo.numrows, cols = kit::vinfo.numcols;
  if (Open_Window(0, 0, rows - 1, cols - 1, 5, "", 7, 7, 7) < 0) return -1;
  RenderAnsi(text.c_str(), 1);
  kit::scrntodisk(target);
  Status(" Press any key to continue or wait 10 seconds ....", 0);
  kit::waitkeyt(182);
  Close_Window();
  return 0;
}
