// Terminal key sequences to the kit's key codes: Enter, Esc, Backspace,
// arrows, Home/End, PgUp/PgDn, Ins/Del and F1 from the usual xterm and VT
// forms.  A lone ESC (nothing following within a short time) is Esc.
#pragma once

#include <functional>

namespace ui {

// Reads one key through next_byte (which takes a time-out in ms and returns
// a byte, -1 on time-out or -2 at end of input); the first byte waits up to
// timeout_ms.  Returns the key, -1 or -2.
int decode_key(const std::function<int(int)>& next_byte, int timeout_ms);

}  // namespace ui
