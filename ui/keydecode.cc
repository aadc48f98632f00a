// Decoding of terminal key sequences.
#include "ui/keydecode.h"

#include <string>

#include "ui/kit.h"

namespace ui {

namespace {

// Turns a byte stream into kit key codes. decode_key reads the first byte with the caller's
// time-out and, after an ESC, the rest with the short kSequenceMs; csi_final then maps the final
// byte and its number to a key, or to 0 when unknown. Nothing is kept between calls, and input
// that maps to no key restarts the loop with the full time-out.
constexpr int kSequenceMs = 40;  // bytes of one sequence arrive together

int csi_final(char final, const std::string& params) {
  switch (final) {
    case 'A': return kit::Key_Up;
    case 'B': return kit::Key_Down;
    case 'C': return kit::Key_Right;
    case 'D': return kit::Key_Left;
    case 'H': return kit::Key_Home;
    case 'F': return kit::Key_End;
    case 'P': return kit::Key_F1;
    case '~': {
      int n = 0;
      // Stops at the first semicolon, so "3;5~" gives n = 3 and Del. The 999 check keeps a long
      // run of digits from overflowing n.
      for (char ch : params) {
        if (ch == ';' || n > 999) break;
        n = n * 10 + (ch - '0');
      }
      switch (n) {
        case 1: case 7: return kit::Key_Home;
        case 4: case 8: return kit::Key_End;
        case 2: return kit::Key_Ins;
        case 3: return kit::Key_Del;
        case 5: return kit::Key_PgUp;
        case 6: return kit::Key_PgDn;
        case 11: return kit::Key_F1;
        default: return 0;
      }
    }
    default: return 0;
  }
}

}  // namespace

int decode_key(const std::function<int(int)>& next_byte, int timeout_ms) {
  for (;;) {
    int b = next_byte(timeout_ms);
    if (b < 0) return b;
    if (b == '\r' || b == '\n') return kit::Key_Enter;
    if (b == 0x7F) return kit::Key_BackSpace;
    if (b != 0x1B) {
      if (b >= 0xC0) {
        // A UTF-8 character: not a key of the PC's character set; skip it.
        int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        // 0xE2 opens a three-byte character, so two more bytes are dropped.
        for (int i = 0; i < more; ++i) next_byte(kSequenceMs);
        continue;
      }
      return b;
    }
    int b2 = next_byte(kSequenceMs);
    // Silence after ESC means the Esc key itself; an end of input here also gives Esc first.
    if (b2 < 0) return kit::Key_Esc;
    if (b2 == 'O') {
      int b3 = next_byte(kSequenceMs);
      int k = b3 < 0 ? 0 : csi_final(static_cast<char>(b3), "");
      if (k) return k;
      continue;
    }
    if (b2 != '[') {
      if (b2 == 0x1B) return kit::Key_Esc;
      continue;  // Alt+key: not used
    }
    std::string params;
    for (int guard = 0; guard < 16; ++guard) {
      int c = next_byte(kSequenceMs);
      if (c < 0) break;
      if ((c >= '0' && c <= '9') || c == ';') {
        params += static_cast<char>(c);
        continue;
      }
      int k = csi_final(static_cast<char>(c), params);
      if (k) return k;
      break;
    }
    // Unknown sequence: ignored, wait for the next key.
  }
}

}  // namespace ui
