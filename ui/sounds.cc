// Sound events and their tone effects.
#include "ui/sounds.h"

#include <string>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "ui/settings.h"

namespace ui {

namespace {

// Every effect ends with the speaker off; the players keep no tone running.
const std::vector<Tone>& effect_table(int effect) {
  // The table is built on the first call and kept, so the references returned below stay valid.
  // Slot 0 is left empty, which makes effect 0 silent.
  static const std::vector<std::vector<Tone>> table = [] {
    std::vector<std::vector<Tone>> t(11);
    const int whistle[8] = {554, 740, 988, 1329, 1760, 2349, 3136, 4186};
    const int steps[11] = {554, 587, 622, 659, 698, 740, 784, 830, 880, 932, 988};
    for (int f : whistle) t[1].push_back({f, 5});                      // Whistle_1
    for (int i = 7; i >= 0; --i) t[2].push_back({whistle[i], 5});      // Whistle_2
    for (int f : steps) t[3].push_back({f, 2});                        // Whistle_3
    t[3].push_back({988, 15});
    t[4].push_back({988, 15});                                         // Whistle_4
    // Starts at index 9 because 988, the entry at index 10, has just been added as the long
    // opening tone.
    for (int i = 9; i >= 0; --i) t[4].push_back({steps[i], 2});
    for (int i = 0; i < 3; ++i) {                                      // BuzzBeep
      t[5].push_back({31, 30});
      t[5].push_back({16, 30});
    }
    for (int f : {55, 73, 98, 131, 175, 131, 98, 73, 55}) t[6].push_back({f, 5});  // Phtoo
    t[7] = {{0, 20}, {740, 20}, {988, 20}, {740, 20}, {988, 20}, {740, 10}};       // Ring_Ring
    t[8] = {{1329, 5}, {0, 150}, {988, 5}};                                          // Tick_Tock
    t[9] = {{3000, 10}};                                                             // beep
    // Fifty tones of 2 ms each, from 1000 to 1490 Hz, so the sweep lasts 100 ms before the closing
    // tone.
    for (int f = 1000; f <= 1490; f += 10) t[10].push_back({f, 2});                  // Chime
    t[10].push_back({740, 5});
    return t;
  }();
  static const std::vector<Tone> none;
  return effect >= 0 && effect <= 10 ? table[static_cast<size_t>(effect)] : none;
}

void default_tone(const Tone& t) {
  // The beep is recognised by its exact frequency and length, so changing effect 9 in the table
  // without changing this test would silence the bell.
  if (t.hz == 3000 && t.ms == 10) platform::terminal_bell();
  platform::sleep_ms(t.ms);
}

// Returns a reference to the stored function so that set_tone_player can replace it through the
// same call.
std::function<void(const Tone&)>& tone_player() {
  static std::function<void(const Tone&)> p = default_tone;
  return p;
}

std::function<void(const unsigned char*, size_t, int)>& sample_player() {
  static std::function<void(const unsigned char*, size_t, int)> p;
  return p;
}

}  // namespace

std::vector<Tone> sound_effect_tones(int effect) { return effect_table(effect); }

void set_tone_player(std::function<void(const Tone&)> player) {
  // An empty function brings back the default, so Sounds can call the player without a test. The
  // sample player may stay empty, and DigitizePlay checks for that.
  tone_player() = player ? std::move(player) : default_tone;
}

void set_sample_player(std::function<void(const unsigned char*, size_t, int)> player) {
  sample_player() = std::move(player);
}

}  // namespace ui

void DigitizePlay(const char* path) {
  if (!ui::digi_driver() || !ui::sample_player()) return;
  constexpr size_t kMax = 16384;
  int64_t len = 0;
  if (platform::file_length(path, &len) != 0 || len > static_cast<int64_t>(kMax)) return;
  // The extra byte shows whether the file grew past the limit after its length was taken: reading
  // 16,385 bytes makes done exceed kMax, and nothing is played.
  std::vector<unsigned char> buf(kMax + 1);
  platform::File f;
  size_t done = 0;
  if (f.open(path, platform::OpenMode::Read) != 0 || f.read(buf.data(), kMax + 1, &done) != 0) return;
  if (done == 0 || done > kMax) return;
  ui::sample_player()(buf.data(), done, 11000);
}

void Sounds(int event) {
  if (!ui::sound_enabled()) return;
  std::string name = ui::sound_file(event);
  // With the driver on and a name that isn't blank, the tones are skipped even if the name is
  // refused or the file can't be played. A blank name falls through to the tone effect.
  if (ui::digi_driver() && !name.empty() && name.find_first_not_of(' ') != std::string::npos) {
    // The name comes from the configuration: a bare file name only.
    if (name.find('/') == std::string::npos && name.find("..") == std::string::npos) {
      // The configured name carries no extension, and sound_directory already ends with a slash or
      // is empty.
      std::string path = ui::sound_directory() + name + ".SND";
      DigitizePlay(path.c_str());
    }
    return;
  }
  for (const ui::Tone& t : ui::effect_table(ui::sound_effect(event))) ui::tone_player()(t);
}
