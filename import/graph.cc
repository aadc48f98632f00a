// Summary line and message graph of the import (layout in graph.h).
#include "import/graph.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/dir.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/settings.h"

namespace {

constexpr char kSummary[] =
    " Mail Packet:                  Total New Mail:         New Personal Mail:";
// Columns follow the label text: the name starts at 13, right after "Mail Packet:", and its 17
// characters end at 29, which keeps a blank before "Total" at 31. The mail count fills the gap 46
// to 54. Changing kSummary means recounting these.
constexpr int kNameCol = 13, kNameWidth = 17, kMailCol = 46, kMailWidth = 9, kPersonalCol = 73;

// Box characters (code page 437).
constexpr int kDouble = 205, kDoubleTeeDown = 209, kDoubleTeeUp = 207;
constexpr int kSingle = 196, kVertical = 179, kCross = 197, kTickDown = 194, kTeeRight = 195, kDot = 250;
constexpr int kShades[3] = {0xB0, 0xB1, 0xB2};
constexpr int kFullBlock = 0xDB;

// Graph rows 0 to 4 hold the header and its scale.
constexpr int kFirstConfRow = 5;
// A cell stands for 4 messages, so 50 cells from column 30 to 79 cover the scale's 200.
constexpr int kBarCol = 30, kMaxCells = 50;

struct Graph {
  int handle = -1;   // window, -1 when closed
  int top = 0;       // screen row of graph row 0
  int text = 15, border = 15;
  int last_row = 0;  // last conference row (graph rows)
  int row = 0;       // current conference row (graph rows)
  int count = -1;    // conferences started - 1
};

// One graph exists at a time; a handle of -1 makes the drawing calls below return at once.
Graph g;

void put(int row, int col, int ch, int attr) { kit::printc(g.top + row, col, attr, ch); }

void text_at(int row, int col, int attr, const std::string& s) { kit::prints(g.top + row, col, attr, s.c_str()); }

// Columns 0 to 19, the conference name, are left alone. The dots continue the header's tick marks
// downwards.
void empty_grid_row(int row) {
  kit::fill_(g.top + row, 20, g.top + row, 79, ' ', g.text);
  put(row, 20, kVertical, g.border);
  put(row, 28, kTeeRight, g.border);
  put(row, 29, kVertical, g.border);
  for (int c = 34; c <= 79; c += 5) put(row, c, kDot, g.border);
}

}  // namespace

void Graph_Summary_Open(const char* packet_path) {
  int attr = ui::menu_select_attr();
  kit::fill_(1, 0, 1, kit::vinfo.numcols - 1, ' ', attr);
  kit::prints(1, 0, attr, kSummary);
  std::string name = platform::base_name(packet_path ? packet_path : "");
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A long host file name stops short of the next field.
  if (static_cast<int>(name.size()) > kNameWidth) name.resize(kNameWidth);
  kit::prints(1, kNameCol, attr, name.c_str());
}

// Left-justified padding lets a shorter number wipe out a longer one drawn before. The labels come
// from Graph_Summary_Open, so that runs first.
void Graph_Summary_Update(long new_mail, long new_personal) {
  int attr = ui::menu_select_attr();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-*ld", kMailWidth, new_mail);
  buf[kMailWidth] = '\0';
  kit::prints(1, kMailCol, attr, buf);
  std::snprintf(buf, sizeof buf, "%-*ld", kit::vinfo.numcols - kPersonalCol, new_personal);
  buf[kit::vinfo.numcols - kPersonalCol] = '\0';
  kit::prints(1, kPersonalCol, attr, buf);
}

int Graph_Open(const char* label) {
  if (g.handle >= 0) Graph_Close();
  const int rows = kit::vinfo.numrows, cols = kit::vinfo.numcols;
  g.text = ui::window_text_attr(Kind_Graph);
  g.border = ui::window_border_attr(Kind_Graph);
  int handle = Open_Window(2, 0, rows - 1, cols - 1, 5, "Message Graph", g.text, g.border,
                           ui::window_title_attr(Kind_Graph));
  if (handle < 0) return -1;
  g.handle = handle;
  g.top = 3;
  // With 25 screen rows this is graph row 20, screen row 23; the closing line takes the row below.
  g.last_row = rows - 5;
  // One row above the first, because Graph_New_Conference steps down before it draws.
  g.row = kFirstConfRow - 1;
  g.count = -1;

  // Header.
  kit::fill_(g.top, 0, g.top + rows - 4, cols - 1, ' ', g.text);
  for (int c = 0; c < 80; ++c) put(0, c, kDouble, g.border);
  put(0, 20, kDoubleTeeDown, g.border);
  put(0, 28, kDoubleTeeDown, g.border);
  for (int r = 1; r <= 3; ++r) {
    put(r, 20, kVertical, g.border);
    put(r, 28, kVertical, g.border);
  }
  for (int c = 0; c < 80; ++c) put(4, c, kSingle, g.border);
  put(4, 20, kCross, g.border);
  put(4, 28, kCross, g.border);
  for (int c = 29; c <= 79; c += 5) put(4, c, kTickDown, g.border);
  // Scale numbers are read downwards: column 54 shows 1, 0, 0 over three rows, for 100 messages.
  text_at(1, 54, g.text, "1    1    1    1    1    2");
  text_at(2, 34, g.text, "2    4    6    8    0    2    4    6    8    0");
  std::string word = label ? label : "";
  if (word.size() > 16) word.resize(16);
  text_at(3, 3, g.text, word);
  text_at(3, 22, g.text, "Total");
  text_at(3, 29, g.text, "0    0    0    0    0    0    0    0    0    0    0");

  for (int r = kFirstConfRow; r <= g.last_row; ++r) empty_grid_row(r);
  int close_row = rows - 4;
  for (int c = 0; c < 80; ++c) put(close_row, c, kDouble, g.border);
  put(close_row, 20, kDoubleTeeUp, g.border);
  put(close_row, 28, kDoubleTeeUp, g.border);
  return 0;
}

void Graph_New_Conference(const char* name) {
  if (g.handle < 0) return;
  ++g.count;
  // Once the last row is in use the conference rows scroll and g.row stays. On 25 rows the 17th
  // conference is the first to do this.
  if (g.row >= g.last_row) {
    kit::scroll_region(g.top + kFirstConfRow, 0, g.top + g.last_row, 79, 1, g.text);
  } else {
    ++g.row;
  }
  kit::fill_(g.top + g.row, 0, g.top + g.row, 19, ' ', g.text);
  empty_grid_row(g.row);
  std::string n = name ? name : "";
  if (n.size() > 19) n.resize(19);
  text_at(g.row, 1, g.text, n);
}

// Redraws the bar from its start without erasing, so counts should only grow within a conference;
// a lower one would leave old cells standing.
void Graph_Update(int added, int personal, int colour) {
  if (g.handle < 0 || g.count < 0 || added <= 0) return;
  // At least one cell shows: 3 messages give 1, 10 give 2, 200 or more give 50.
  int cells = std::max(1, std::min(added, 200) / 4);
  int shade = kShades[g.count % 3];
  for (int i = 0; i < cells && i < kMaxCells; ++i) put(g.row, kBarCol + i, shade, colour);
  if (personal > 0) {
    // Personal mail overwrites the bar's left end, so it must be drawn second: 40 added with 10
    // personal gives 10 cells, the first 2 solid.
    int full = std::max(1, std::min(personal, 200) / 4);
    for (int i = 0; i < full && i < kMaxCells; ++i) put(g.row, kBarCol + i, kFullBlock, colour);
  }
  char counts[32];
  std::snprintf(counts, sizeof counts, "%3d/%3d", personal, added);
  counts[7] = '\0';  // four-digit counts are cut rather than run over the grid
  text_at(g.row, 21, g.text, counts);
}

int Graph_Bar_Colour(int n) { return ui::graph_bar_attr(n); }

void Graph_Close() {
  if (g.handle < 0) return;
  // Close_Window takes no handle, so it is called only while the graph is the active window;
  // otherwise another window could be closed.
  if (kit::winfo.active == g.handle) Close_Window();
  g.handle = -1;
  g.count = -1;
}

// Screen row, not graph row; -1 until a conference has been started.
int Graph_Current_Row() { return g.handle < 0 || g.count < 0 ? -1 : g.top + g.row; }
