// Console configuration values, read from the configuration record Var at
// each use.
#include "ui/settings.h"

#include "config/reader_config.h"
#include "config/reader_vars.h"

namespace ui {

namespace {

int nonzero(int v) { return v == 0 ? 15 : v & 0xFF; }
bool kind_ok(int kind) { return kind >= 0 && kind < 17; }
bool event_ok(int event) { return event >= 0 && event < 20; }
// A configured directory ready for a file name to be appended: "" stays the
// current directory, a missing trailing '/' is added.
std::string directory(const std::string& d) { return d.empty() || d.back() == '/' ? d : d + '/'; }

}  // namespace

int window_text_attr(int kind) { return kind_ok(kind) ? nonzero(Var.texts[kind]) : 15; }
int window_title_attr(int kind) { return kind_ok(kind) ? nonzero(Var.titles[kind]) : 15; }
int window_border_attr(int kind) { return kind_ok(kind) ? nonzero(Var.borders[kind]) : 15; }
int status_attr() { return Var.Viewer_colors[22] & 0xFF; }
int menu_select_attr() { return Var.Menu_select & 0xFF; }
int background_char() { return Var.Background_Char; }
int background_attr() { return Var.Background_Color & 0xFF; }
int graph_bar_attr(int n) { return Var.Graph_bars[((n % 4) + 4) % 4] & 0xFF; }
bool status_line_on() { return Var.StatusLine(); }
int status_delay() { return Var.StatusDelay; }
bool map_mono() { return Var.MapMono(); }
bool sound_enabled() { return Var.EnableSound(); }
bool digi_driver() { return Var.DigiDriver(); }
int sound_effect(int event) { return event_ok(event) ? Var.Sounds[event] : 0; }
std::string sound_file(int event) { return event_ok(event) ? config::text(Var.SNDs[event]) : std::string(); }
std::string sound_directory() { return directory(config::directory(Var.Sound_Directory)); }
std::string temp_directory() { return Screen_Save_Directory(Var); }

}  // namespace ui
