// The configuration values the console reads: window colours by kind, the
// status line and title colours, the background, the status line switch and
// pause, monochrome mapping, sounds and the temporary directory.
//
// The console reads them through these accessors only, so the values always
// reflect the current configuration record (command-line switches such as
// monochrome mapping change it after start-up).
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Window table attributes for window kind 0..16 (0 is read as 15).
int window_text_attr(int kind);
int window_title_attr(int kind);
int window_border_attr(int kind);

int status_attr();        // Viewer_colors[22]
int menu_select_attr();   // Menu_select
int background_char();    // Background_Char
int background_attr();    // Background_Color
int graph_bar_attr(int n);  // Graph_bars[n % 4]

bool status_line_on();    // StatusLine
int status_delay();       // StatusDelay, in clock ticks
bool map_mono();          // MapMono

bool sound_enabled();     // EnableSound
bool digi_driver();       // DigiDriver
int sound_effect(int event);        // Sounds[event], 0 outside 0..19
std::string sound_file(int event);  // SNDs[event]
// Directories end with '/' ("" is the current directory).
std::string sound_directory();      // Sound_Directory
std::string temp_directory();       // Temp_Directory; the system's temporary directory instead of none or the home

}  // namespace ui
