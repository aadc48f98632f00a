// The kit's key reader: a replaceable key source, keys put back in front,
// waits limited in clock ticks, the valid-key reader and the help context.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/system.h"
#include "ui/kit.h"
#include "ui/kit_internal.h"

namespace kit {

namespace {

// Serves key reads from one shared KeyState: the public readers all end in read_key, which takes
// pushed keys first and then polls the source in short slices so that the idle hook keeps running.
// An end of input is remembered until set_key_source installs a new source. F1 from the source
// opens the help window, which itself waits through read_key, with in_help stopping a second one
// from opening on top. The string helpers at the end work in place on the caller's buffer and
// share no state.
struct KeyState {
  KeySource source;
  std::deque<int> pushed;  // kbput keys, read first
  bool exhausted = false;
  std::function<void()> idle;
  std::string help_file;
  std::vector<int> help_stack;
  bool in_help = false;
};

KeyState& keys() {
  static KeyState k;
  return k;
}

// Longest single wait before the idle hook runs again (screen refresh).
constexpr int kSliceMs = 200;

// One key within ticks (negative: no limit): key, or -1.
int read_key(long ticks) {
  KeyState& k = keys();
  for (;;) {
    if (!k.pushed.empty()) {
      int key = k.pushed.front();
      k.pushed.pop_front();
      return key;
    }
    // Pushed keys are tested before this, so they are still delivered after the source has ended.
    if (k.exhausted || !k.source.read) return -1;
    long deadline = timer() + (ticks < 0 ? 0 : ticks);
    int key = -1;
    for (;;) {
      if (k.idle) k.idle();
      int slice = kSliceMs;
      if (ticks >= 0) {
        long left = deadline - timer();
        // Waits for the time left but at most one slice: with 18 ticks, about 989 ms, the first
        // waits are 200 ms each and the last is shorter. With ticks 0 the slice is 0, a plain
        // poll.
        slice = static_cast<int>(std::clamp<int64_t>(platform::ticks_to_ms(std::max(left, 0L)), 0, kSliceMs));
      }
      key = k.source.read(slice);
      if (key == -2) {
        k.exhausted = true;
        return -1;
      }
      if (key >= 0) break;
      if (ticks >= 0 && timer() >= deadline) return -1;
    }
    // The help key is swallowed and the outer loop computes a new deadline, so time spent reading
    // help does not count against the caller's wait. A pushed F1 returns earlier and reaches the
    // caller as a key.
    if (key == Key_F1 && !k.help_file.empty() && !k.in_help) {
      show_help();
      continue;
    }
    return key;
  }
}

}  // namespace

void set_key_source(KeySource source) {
  keys().source = std::move(source);
  keys().exhausted = false;
  // Keys pushed for the previous source must not answer questions meant for the new one.
  keys().pushed.clear();
}

KeySource script_keys(std::vector<int> list) {
  // The queue is shared because std::function copies its callable; copies of the source then
  // consume one list instead of each replaying it.
  auto q = std::make_shared<std::deque<int>>(list.begin(), list.end());
  KeySource s;
  s.read = [q](int) {
    if (q->empty()) return -2;
    int k = q->front();
    q->pop_front();
    return k;
  };
  return s;
}

bool keys_exhausted() { return keys().exhausted && keys().pushed.empty(); }

void set_idle_hook(std::function<void()> hook) { keys().idle = std::move(hook); }

void kbput(int key) { keys().pushed.push_back(key); }

int waitkeyt(long ticks) {
  KeyState& k = keys();
  // Drops kbput keys as well as typed ones, so a key pushed just before this call is lost;
  // readkeyt keeps them.
  k.pushed.clear();
  if (k.source.drain) k.source.drain();
  return read_key(ticks);
}

int getkey() { return read_key(-1); }

int readkeyt(long ticks) { return read_key(ticks); }

int wgetchf(const char* valid, int def) {
  for (;;) {
    int key = read_key(-1);
    if (key < 0) {
      // Input exhausted: the default answers, else the wait ends as Esc would.
      if (def) key = Key_Enter;
      else return -1;
    }
    if (key == Key_Esc && winfo.esc) {
      winfo.errnum = W_ESCPRESS;
      return 0;
    }
    // The default still has to appear in valid to be accepted: with valid "YN" and def 'Y', Enter
    // returns 'Y'.
    if (key == Key_Enter && def) key = def;
    // Extended keys such as Key_Up (0x4800) lie above 0xFF and are ignored here, which also keeps
    // toupper within its valid range.
    if (key <= 0 || key > 0xFF) continue;
    int up = std::toupper(key);
    for (const char* v = valid; *v; ++v) {
      if (std::toupper(static_cast<unsigned char>(*v)) == up) {
        if (top_window()) wputc(up);
        winfo.errnum = W_NOERROR;
        return up;
      }
    }
  }
}

void whelpdef(const char* file) { keys().help_file = file ? file : ""; }
void whelpush() { keys().help_stack.push_back(winfo.help); }
void whelpop() {
  auto& st = keys().help_stack;
  if (st.empty()) return;
  winfo.help = st.back();
  st.pop_back();
}
void whelpcat(int category) { winfo.help = category; }

void show_help() {
  KeyState& k = keys();
  if (k.in_help) return;
  k.in_help = true;
  char text[48];
  std::snprintf(text, sizeof text, " Help topic %d ", winfo.help);
  // Two columns more than the text for the side borders: topic 7 gives 14 characters, width 16
  // and, on 80 columns, a frame from column 32 to 47.
  int width = static_cast<int>(std::strlen(text)) + 2;
  int srow = vinfo.numrows / 2 - 2, scol = (vinfo.numcols - width) / 2;
  if (wopen(srow, scol, srow + 4, scol + width - 1, 0, 0x1B, 0x1F)) {
    wtitle(" HELP ", 2, 0x1E);
    wcenters(1, 0x1F, text);
    wmessage(" Press a key ", 1, 1, 0x1E);
    // The key that ends the help is discarded; without one the window closes after 910 ticks,
    // about 50 seconds.
    read_key(182 * 5);
    wclose();
  }
  k.in_help = false;
}

// ---- Strings --------------------------------------------------------------

char* strtrim(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = '\0';
  return s;
}

char* strltrim(char* s) {
  size_t i = 0;
  while (s[i] && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i) std::memmove(s, s + i, std::strlen(s + i) + 1);
  return s;
}

bool strblank(const char* s) {
  for (; *s; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s))) return false;
  return true;
}

char* strchg(char* s, char from, char to) {
  for (char* p = s; *p; ++p)
    if (*p == from) *p = to;
  return s;
}

const char* striinc(const char* find, const char* s) {
  size_t n = std::strlen(find);
  for (const char* p = s; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) ==
                                std::tolower(static_cast<unsigned char>(find[i])))
      ++i;
    // An empty find matches at once and returns s.
    if (i == n) return p;
  }
  return n == 0 ? s : nullptr;
}

namespace {

char* replace_at(char* s, char* at, size_t find_len, const char* repl, size_t cap) {
  size_t len = std::strlen(s), rlen = std::strlen(repl);
  // Checks the final length plus terminator before anything moves, so a refusal leaves s
  // unchanged: replacing "$" by "mail" in a 10-character text needs 14 bytes.
  if (len - find_len + rlen + 1 > cap) return nullptr;
  // Moves the tail with its terminator first, since a longer repl would overwrite it; the ranges
  // can overlap, hence memmove.
  std::memmove(at + rlen, at + find_len, std::strlen(at + find_len) + 1);
  std::memcpy(at, repl, rlen);
  return s;
}

}  // namespace

char* strsrep(char* s, const char* find, const char* repl, size_t cap) {
  char* at = std::strstr(s, find);
  if (!at || !*find) return nullptr;
  return replace_at(s, at, std::strlen(find), repl, cap);
}

char* strisrep(char* s, const char* find, const char* repl, size_t cap) {
  if (!*find) return nullptr;
  const char* at = striinc(find, s);
  if (!at) return nullptr;
  return replace_at(s, s + (at - s), std::strlen(find), repl, cap);
}

}  // namespace kit
