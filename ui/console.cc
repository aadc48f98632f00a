// Console modes: the terminal renderer driven from the kit's output hook and
// key waits, the terminal key source, and the headless line output.
#include "ui/console.h"

#include <cstdio>
#include <cstdlib>

#include "config/reader_vars.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "ui/cp437.h"
#include "ui/kit.h"
#include "ui/kit_internal.h"
#include "ui/keydecode.h"
#include "ui/render.h"
#include "ui/settings.h"

namespace {

// Shortest time between two drawings, and between two headless status lines.
constexpr uint32_t kRedrawTicks = 4;   // about 0.22 s
constexpr uint32_t kStatusTicks = 5;   // about 0.27 s

// State shared by the kit hooks and the Console functions. headless starts out true, so text sent
// before Console_Start goes out as lines. dirty is set by kit output and cleared by draw.
struct ConsoleState {
  bool force_headless = false;
  bool started = false;
  bool headless = true;
  bool dirty = true;
  uint32_t last_draw = 0;
  bool drawn_once = false;
  ui::TerminalView view;
  // Headless status throttling.
  std::string pending_status;
  bool has_pending = false;
  uint32_t last_status = 0;
  bool status_once = false;
};

// Created on first use. Console_Start calls this before it registers the exit handler, so the
// state still exists when that handler runs.
ConsoleState& cs() {
  static ConsoleState s;
  return s;
}

std::string trimmed_utf8(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n')) --n;
  return ui::cp437_to_utf8(std::string_view(text).substr(0, n));
}

void emit_line(const std::string& text) {
  std::string line = trimmed_utf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// A full drawing empties the record of shown cells and clears the terminal together; doing just
// one would make the difference disagree with what is really on the screen.
void draw(bool full) {
  ConsoleState& s = cs();
  if (s.headless || !platform::terminal_active()) return;
  if (full) {
    s.view.shown.clear();
    platform::terminal_write("\x1b[0m\x1b[2J");
  }
  int rows = 0, cols = 0;
  if (platform::terminal_size(&rows, &cols)) {
    s.view.term_rows = rows;
    s.view.term_cols = cols;
  }
  int cr = 0, cc = 0;
  kit::readcur(&cr, &cc);
  std::string out = ui::render_diff(kit::screen_cells(), kit::vinfo.numrows, kit::vinfo.numcols,
                                    kit::vinfo.mapmono || ui::map_mono(), cr, cc, kit::cursor_visible(), &s.view);
  platform::terminal_write(out);
  s.dirty = false;
  s.last_draw = platform::timer_ticks();
  s.drawn_once = true;
}

// A drawing skipped here is not lost: dirty stays set and on_idle draws before the next key wait.
// The unsigned subtraction stays right when the tick counter wraps.
void on_output() {
  ConsoleState& s = cs();
  s.dirty = true;
  if (s.headless) return;
  if (!s.drawn_once || platform::timer_ticks() - s.last_draw >= kRedrawTicks) draw(platform::terminal_resized());
}

void on_idle() {
  ConsoleState& s = cs();
  if (s.headless) {
    Console_Flush_Status();  // the last status line before any wait
    return;
  }
  bool resized = platform::terminal_resized();
  if (resized || s.dirty) draw(resized);
}

int terminal_read(int timeout_ms) {
  return ui::decode_key([](int t) { return platform::input_byte(t); }, timeout_ms);
}

// Reads with no waiting time until no byte is left.
void terminal_drain() {
  while (platform::input_byte(0) >= 0) {
  }
}

}  // namespace

void Console_Force_Headless(bool on) { cs().force_headless = on; }

bool Console_Headless() { return cs().headless; }

int Console_Start() {
  ConsoleState& s = cs();
  if (s.started) return 0;
  s.headless = s.force_headless || !platform::stdout_is_terminal();
  int rows = 25, cols = 80;
  if (!s.headless) {
    int tr = 0, tc = 0;
    // A terminal of 60 rows gives 50; one of 24 rows, or with fewer than 80 columns, keeps the 25
    // by 80 default.
    if (platform::terminal_size(&tr, &tc) && tr >= 25 && tc >= 80) rows = tr > 50 ? 50 : tr;
    // A failure here must be known before the key source is chosen below.
    if (platform::terminal_enter() != 0) s.headless = true;
  }
  kit::videoinit(rows, cols);
  kit::vinfo.mapmono = ui::map_mono();
  kit::set_output_hook(on_output);
  kit::set_idle_hook(on_idle);
  if (s.headless) {
    kit::KeySource src;
    // Piped text ends its lines with line feeds, so both line ends count as Enter.
    src.read = [](int t) {
      int b = platform::input_byte(t);
      return b == '\n' || b == '\r' ? int{kit::Key_Enter} : b;
    };
    // Keys typed ahead on a terminal are dropped like on the full screen;
    // piped keys are the script of the run and all count.
    if (platform::stdin_is_terminal()) src.drain = terminal_drain;
    kit::set_key_source(src);
  } else {
    kit::set_key_source({terminal_read, terminal_drain});
    s.view = ui::TerminalView{};
    draw(true);
  }
  s.started = true;
  // Start and stop may alternate many times, but the handler is registered once.
  static bool at_exit = false;
  if (!at_exit) {
    // A program that ends through exit() still shows its last status line.
    std::atexit(Console_Flush_Status);
    at_exit = true;
  }
  return 0;
}

// The pending line goes out even when the console was never started. The last drawing must come
// before the terminal is given back, because draw does nothing once it is inactive.
void Console_Stop() {
  ConsoleState& s = cs();
  Console_Flush_Status();
  if (!s.started) return;
  if (!s.headless) {
    draw(false);
    platform::terminal_leave();
  }
  kit::set_output_hook(nullptr);
  kit::set_idle_hook(nullptr);
  s.started = false;
}

void Console_Flush(bool force) {
  ConsoleState& s = cs();
  if (s.headless) {
    if (force) Console_Flush_Status();
    return;
  }
  if (force || platform::timer_ticks() - s.last_draw >= kRedrawTicks) draw(false);
}

// Draws first, so that changes held back by the redraw limit are on the screen before the child
// program runs.
void Console_Suspend() {
  ConsoleState& s = cs();
  if (s.headless || !s.started) return;
  draw(false);
  platform::terminal_leave();
}

void Console_Resume() {
  ConsoleState& s = cs();
  if (s.headless || !s.started) return;
  if (platform::terminal_enter() != 0) {
    s.headless = true;
    return;
  }
  // The child may have left anything on the screen, so the old record of cells cannot be used.
  draw(true);
}

void Console_Status_Line(const std::string& text) {
  ConsoleState& s = cs();
  uint32_t now = platform::timer_ticks();
  // With lines at ticks 100, 102, 104 and 105, the first is printed, the second is replaced by the
  // third, and the fourth is printed at once while the third is dropped.
  if (!s.status_once || now - s.last_status >= kStatusTicks) {
    s.has_pending = false;
    s.status_once = true;
    s.last_status = now;
    emit_line(text);
  } else {
    s.pending_status = text;
    s.has_pending = true;
  }
}

void Console_Flush_Status() {
  ConsoleState& s = cs();
  if (!s.has_pending) return;
  s.has_pending = false;
  // Restarts the interval, so the next status line is throttled from here.
  s.last_status = platform::timer_ticks();
  emit_line(s.pending_status);
}

void Console_Message_Line(const std::string& text) {
  // Keeps the order: an older pending status would otherwise appear after this line.
  Console_Flush_Status();
  emit_line(text);
}

void Console_Start_Program(bool mono_option, bool bios_option) {
  // Must come first, as it sets up the screen and fills mapmono, which is set again below once the
  // option is known. The options only switch on; false leaves the configured value.
  Console_Start();
  kit::hidecur();
  if (kit::msinit() != 0) kit::mssupport(static_cast<int>(Var.MouseLevel()));
  if (mono_option) Var.set_MapMono(true);
  kit::vinfo.mapmono = Var.MapMono();
  if (bios_option) Var.set_BIOSVideo(true);
  kit::vinfo.biosout = Var.BIOSVideo();
}
