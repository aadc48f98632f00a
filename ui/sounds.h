// Sound events: the tone effects of the PC speaker and digitised sound files
// played through the sound driver.
//
// This platform has no PC speaker and no sound driver: an effect keeps its
// tones' timing (the program pauses as long as the effect lasts) and only
// the beep effect rings the terminal bell; DigiDriver is always off, so
// sound files are never played.
#pragma once

#include <functional>
#include <vector>

// Sound events used by the programs.
enum : int {
  Snd_WindowOpen = 0,
  Snd_WindowClose = 1,
  Snd_Information = 7,
  Snd_Warning = 8,
  Snd_Error = 9,
  Snd_ReplyExported = 14,
  Snd_ProgramEnd = 17,
};

// Plays the sound of an event (0..19) as configured.
void Sounds(int event);
// Plays a sound file through the driver and waits for its end; nothing
// without a driver, nothing for files over 16,384 bytes.
void DigitizePlay(const char* path);

namespace ui {

// One step of a tone effect: frequency in Hz (0 = silence) for ms.
struct Tone {
  int hz;
  int ms;
};
// The tones of effect 0..10 (empty for 0 and for unknown effects).
std::vector<Tone> sound_effect_tones(int effect);
// Where tones go: the default pauses for each tone and rings the bell for
// the beep effect's 3000 Hz tone.  Tests install a recorder.
void set_tone_player(std::function<void(const Tone&)> player);
// Where driver samples go (samples, count, rate); the default has no driver.
void set_sample_player(std::function<void(const unsigned char*, size_t, int)> player);

}  // namespace ui
