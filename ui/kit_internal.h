// Shared state of the kit's source files: the cells, the cursor and the
// window stack.  Not for callers outside ui/.
#pragma once

#include <functional>
#include <vector>

#include "ui/kit.h"

namespace kit {

struct Window {
  int handle = 0;
  int srow = 0, scol = 0, erow = 0, ecol = 0;  // outer frame
  int btype = 0;
  int battr = 7, wattr = 7, textattr = 7;
  int row = 0, col = 0;                        // cursor inside
  Region under;                                // screen under the frame
  bool has_shadow = false;
  Region shadow_right, shadow_bottom;          // screen under the shadow
  // Inner rectangle (screen coordinates).
  int top() const { return srow + 1; }
  int left() const { return scol + 1; }
  int bottom() const { return erow - 1; }
  int right() const { return ecol - 1; }
};

struct KitState {
  std::vector<uint16_t> cells;  // numrows x numcols, row by row
  int cur_row = 0, cur_col = 0;
  bool cur_visible = true;
  int cur_start = 6, cur_end = 7;
  std::vector<Window> windows;  // bottom to top
  int next_handle = 1;
  std::function<void()> output_hook;
};
KitState& state();

// Called at the end of every operation that changed cells.
void touched();
// Active window or nullptr.
Window* top_window();

// Sets the hook run after screen changes (the renderer's throttled refresh).
void set_output_hook(std::function<void()> hook);

}  // namespace kit
