// Sound events: the configured effect per event, the switches, and sound
// files through the driver.
#include <fstream>
#include <string>
#include <vector>

#include "support/ui_fixture.h"
#include "ui/sounds.h"

// Records the tones that sound events produce instead of playing them, so that tests can compare
// counts, pitches and lengths. The player is installed after the base set-up and writes to a
// member of the fixture. Tear-down removes both players before the base class cleans up, because a
// player left behind would refer to a test object that no longer exists.
class SoundsTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ui::set_tone_player([this](const ui::Tone& t) { played_.push_back(t); });
  }
  void TearDown() override {
    ui::set_tone_player(nullptr);
    ui::set_sample_player(nullptr);
    ConsoleTest::TearDown();
  }
  std::vector<ui::Tone> played_;
};

TEST_F(SoundsTest, NothingWhenSoundIsOff) {
  for (int e = 0; e < 20; ++e) Sounds(e);
  EXPECT_TRUE(played_.empty());
}

TEST_F(SoundsTest, EventsPlayTheirConfiguredEffects) {
  Var.set_EnableSound(true);
  struct Case {
    int event;
    size_t tones;
    ui::Tone first, last;
  } cases[] = {
      {14, 1, {3000, 10}, {3000, 10}},   // reply exported: beep
      {0, 12, {554, 2}, {988, 15}},      // window opened: Whistle_3
      {1, 11, {988, 15}, {554, 2}},      // window closed: Whistle_4
      {4, 6, {0, 20}, {740, 10}},        // Ring_Ring
      {11, 3, {1329, 5}, {988, 5}},      // Tick_Tock
      {12, 51, {1000, 2}, {740, 5}},     // Chime
      {2, 0, {0, 0}, {0, 0}},            // effect 0: none
  };
  for (const Case& c : cases) {
    played_.clear();
    Sounds(c.event);
    ASSERT_EQ(c.tones, played_.size()) << "event " << c.event;
    // The first and last tone are looked at only when there is one, as front and back need a
    // vector that is not empty.
    if (c.tones == 0) continue;
    EXPECT_EQ(c.first.hz, played_.front().hz) << c.event;
    EXPECT_EQ(c.first.ms, played_.front().ms) << c.event;
    EXPECT_EQ(c.last.hz, played_.back().hz) << c.event;
    EXPECT_EQ(c.last.ms, played_.back().ms) << c.event;
  }
  // The configured numbers are not checked when stored, so an unknown one has to end in silence.
  Var.Sounds[5] = 11;  // unknown effect
  played_.clear();
  Sounds(5);
  EXPECT_TRUE(played_.empty());
}

TEST_F(SoundsTest, EffectTables) {
  auto w1 = ui::sound_effect_tones(1), w2 = ui::sound_effect_tones(2);
  ASSERT_EQ(8u, w1.size());
  ASSERT_EQ(8u, w2.size());
  // The second effect has the pitches of the first in reverse order; the lengths are not compared.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(w1[i].hz, w2[7 - i].hz);
  auto buzz = ui::sound_effect_tones(5);
  ASSERT_EQ(6u, buzz.size());
  EXPECT_EQ(31, buzz[0].hz);
  EXPECT_EQ(16, buzz[5].hz);
  auto phtoo = ui::sound_effect_tones(6);
  ASSERT_EQ(9u, phtoo.size());
  EXPECT_EQ(175, phtoo[4].hz);
}

TEST_F(SoundsTest, SoundFilesNeedTheDriverAndAtMost16384Bytes) {
  std::string dir = ::testing::TempDir();
  if (dir.back() != '/') dir += '/';
  auto write = [&](const std::string& name, size_t n) {
    std::ofstream(dir + name + ".SND", std::ios::binary) << std::string(n, '\x80');
  };
  write("SMALL", 1000);
  write("EXACT", 16384);
  write("BIG", 20000);
  std::vector<size_t> sent;
  ui::set_sample_player([&](const unsigned char*, size_t n, int rate) {
    EXPECT_EQ(11000, rate);
    sent.push_back(n);
  });
  Var.set_EnableSound(true);
  ASSERT_TRUE(config::set_text(Var.Sound_Directory, dir));
  ASSERT_TRUE(config::set_text(Var.SNDs[0], "SMALL"));
  ASSERT_TRUE(config::set_text(Var.SNDs[1], "BIG"));
  ASSERT_TRUE(config::set_text(Var.SNDs[4], "EXACT"));
  // The name would lead out of the sound directory, though no such file was written there either.
  ASSERT_TRUE(config::set_text(Var.SNDs[7], "../SMALL"));  // names are bare file names

  Sounds(0);  // no driver: the tone effect
  EXPECT_TRUE(sent.empty());
  // Event 0 has a file name, but without the driver it falls back to its 12 configured tones.
  EXPECT_EQ(12u, played_.size());

  Var.set_DigiDriver(true);
  played_.clear();
  for (int e : {0, 1, 4, 7}) Sounds(e);
  // Events 0 and 4 send 1000 and 16384 bytes. BIG is over the limit and the last name is not a
  // bare one, so events 1 and 7 send nothing.
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(1000u, sent[0]);
  EXPECT_EQ(16384u, sent[1]);
  EXPECT_TRUE(played_.empty());  // a named file replaces the tones even when skipped
}
