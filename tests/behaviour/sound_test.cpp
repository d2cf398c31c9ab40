/*
 * Checks playSound on the headless desktop by filtering its recorded calls down to the sound ones.
 * It covers starts no closer than 0.8 s apart, one sound at a time, volume as a fraction, sound
 * switched off and a file that fails to load. The last test clicks the pet through the whole
 * program.
 */
#include <gtest/gtest.h>

#include "behaviour/activity.h"
#include "behaviour/sound.h"
#include "pet_run.h"
#include "platform/headless/headless.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

// Just enough program to make sounds with: sounds load from any path unless
// a test says otherwise.
struct Sounds : ::testing::Test {
  Sounds() {
    // Lets any path load, so /res need not exist; the defaults give the 0.55 volume the expected
    // calls show.
    platform.loadEverything = true;
    s.currentConfig = materialiseDefaults();
    s.resourcesDir = "/res";
  }

  // Plays `name` at monotonic time `at`.
  void playAt(double at, std::string_view name) {
    platform.time = at;
    playSound(s, name);
  }

  std::vector<std::string> soundCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : platform.calls) {
      for (const char* prefix : {"loadSound ", "setVolume ", "play ", "stop ", "release "}) {
        // rfind(prefix, 0) == 0 is a starts-with test; the filter keeps the recorded order.
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
      }
    }
    return out;
  }

  HeadlessPlatform platform;
  Random random{1};
  AppState s{platform, random};
};

// Traced: meow starts at 1000. 1000.5 and 1000.79 are under 0.8 s after it and leave no calls.
// 1000.8 is exactly 0.8 s after and plays, so the gap is inclusive, and meow's handle 1 is stopped
// and released before purr gets 2.
TEST_F(Sounds, OneAtATimeAndNoTwoStartsWithinEightTenths) {
  playAt(1000, "meow");
  playAt(1000.5, "purr");   // too soon
  playAt(1000.79, "purr");  // still too soon
  playAt(1000.8, "purr");   // cuts the meow off
  EXPECT_EQ(soundCalls(), (std::vector<std::string>{
                              "loadSound /res/assets/meow.wav",
                              "setVolume 1 0.55",
                              "play 1",
                              "stop 1",
                              "release 1",
                              "loadSound /res/assets/purr.wav",
                              "setVolume 2 0.55",
                              "play 2",
                          }));
  EXPECT_EQ(s.activity.currentSound, 2u);
  EXPECT_EQ(s.activity.lastSoundAt, 1000.8);
}

TEST_F(Sounds, VolumeIsAFractionOfOne) {
  for (std::int64_t volume : {25, 55, 85}) {
    s.currentConfig.Volume = volume;
    // Each play comes a second after the last, so the gap never blocks; 55 becomes 0.55f.
    playAt(platform.time + 1, "meow");
    EXPECT_EQ(platform.object(s.activity.currentSound).volume, static_cast<float>(volume) / 100.0f);
  }
}

TEST_F(Sounds, SwitchedOffMakesAndStopsNothing) {
  playAt(1000, "meow");
  s.currentConfig.Sound = false;
  std::size_t calls = platform.calls.size();
  playAt(1005, "purr");
  EXPECT_EQ(platform.calls.size(), calls);
  EXPECT_TRUE(platform.object(s.activity.currentSound).playing);
}

// Only purr.wav exists, so at 1000.9, past the gap, meow fails to load. purr is then stopped and
// released, yet lastSoundAt stays 1000, which lets purr start again at the same 1000.9.
TEST_F(Sounds, AMissingFileStopsTheOldSoundAndHoldsNothingBack) {
  testing::TempDir resources;
  testing::writeText(resources / "assets/purr.wav", "RIFF");
  platform.loadEverything = false;
  s.resourcesDir = resources.path();
  playAt(1000, "purr");
  Ref purr = s.activity.currentSound;
  ASSERT_NE(purr, 0u);
  playAt(1000.9, "meow");
  EXPECT_EQ(s.activity.currentSound, 0u);
  EXPECT_EQ(s.activity.lastSoundAt, 1000);
  EXPECT_FALSE(platform.object(purr).playing);
  EXPECT_TRUE(platform.object(purr).released);
  // Tried again at once: the failure did not count as a start.
  playAt(1000.9, "purr");
  EXPECT_NE(s.activity.currentSound, 0u);
  EXPECT_TRUE(platform.object(s.activity.currentSound).playing);
}

// Through the whole program: a click on the pet right after an activity's
// meow does not purr.
TEST(SoundsInTheProgram, NoPurrRightAfterAMeow) {
  testing::TestApp app;
  app.start();
  app.state.run.running = true;
  startMode(app.state, "box");
  // 0.3 s after the box start falls inside the 0.8 s gap, so this click makes no purr; the second
  // click, 0.8 s after the start, does.
  app.platform.time += 0.3;
  app.platform.pressMouse(1);
  EXPECT_TRUE(app.platform.callsStartingWith("loadSound " + app.state.resourcesDir + "/assets/purr.wav").empty());
  app.platform.time += 0.5;
  app.platform.pressMouse(1);
  EXPECT_EQ(app.platform.callsStartingWith("loadSound " + app.state.resourcesDir + "/assets/purr.wav").size(), 1u);
}

}  // namespace
}  // namespace tavi
