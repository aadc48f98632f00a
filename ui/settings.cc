// Console configuration values: the built-in defaults of the configuration
// record, used until the configuration module supplies the record itself.
#include "ui/settings.h"

#include "ui/settings_store.h"

namespace ui {

namespace {

int nonzero(int v) { return v == 0 ? 15 : v; }

}  // namespace

ConsoleSettings& console_settings() {
  static ConsoleSettings s;
  return s;
}

int window_text_attr(int kind) {
  return kind >= 0 && kind < 17 ? nonzero(console_settings().texts[kind]) : 15;
}
int window_title_attr(int kind) {
  return kind >= 0 && kind < 17 ? nonzero(console_settings().titles[kind]) : 15;
}
int window_border_attr(int kind) {
  return kind >= 0 && kind < 17 ? nonzero(console_settings().borders[kind]) : 15;
}
int status_attr() { return console_settings().viewer_colors[22] & 0xFF; }
int menu_select_attr() { return console_settings().menu_select & 0xFF; }
int background_char() { return console_settings().background_char; }
int background_attr() { return console_settings().background_color & 0xFF; }
int graph_bar_attr(int n) { return console_settings().graph_bars[((n % 4) + 4) % 4] & 0xFF; }
bool status_line_on() { return console_settings().status_line; }
int status_delay() { return console_settings().status_delay; }
bool map_mono() { return console_settings().map_mono; }
bool sound_enabled() { return console_settings().enable_sound; }
bool digi_driver() { return console_settings().digi_driver; }
int sound_effect(int event) { return event >= 0 && event < 20 ? console_settings().sounds[event] : 0; }
std::string sound_file(int event) {
  return event >= 0 && event < 20 ? console_settings().snds[event] : std::string();
}
std::string sound_directory() { return console_settings().sound_directory; }
std::string temp_directory() { return console_settings().temp_directory; }

}  // namespace ui
