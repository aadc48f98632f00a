// The console's own copy of its configuration values, with the defaults of
// the configuration record.  Tests change it to try other settings.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

struct ConsoleSettings {
  // Window table by kind: text, title and border attributes.
  int16_t texts[17] = {31, 31, 31, 31, 0x5F, 0x1F, 0x0F, 31, 31, 31, 0x2F, 31, 31, 0x5F, 0x5F, 31, 0x4F};
  int16_t titles[17] = {31, 31, 31, 31, 0x5F, 0x1B, 0x0F, 31, 31, 31, 0x20, 31, 31, 0x5F, 0x5F, 31, 0x4F};
  int16_t borders[17] = {25, 25, 25, 25, 0x5D, 0x19, 0x0B, 25, 25, 25, 0x2A, 25, 25, 0x5D, 0x5D, 25, 0x4C};
  int16_t viewer_colors[24] = {0x13, 0x5F, 0x30, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xCF,
                               0xCF, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x1E, 0x1A, 0x1F, 0x1F, 0x3F};
  int16_t menu_select = 0x4F;
  uint8_t background_char = 0xB1;
  int16_t background_color = 0x7F;
  int16_t graph_bars[4] = {10, 13, 12, 14};
  bool status_line = true;
  int16_t status_delay = 182;
  bool map_mono = false;
  bool enable_sound = false;
  bool digi_driver = false;
  uint8_t sounds[20] = {3, 4, 0, 0, 7, 0, 0, 0, 0, 0, 0, 8, 10, 9, 9, 0, 0, 0, 0, 0};
  std::string snds[20];
  std::string sound_directory;
  std::string temp_directory;
};

ConsoleSettings& console_settings();

}  // namespace ui
