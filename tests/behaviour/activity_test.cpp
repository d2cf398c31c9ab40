/*
 * Tests choosing and starting activities: nextKey's draws among enabled catalogue keys, and
 * startMode's effects on the activity clock, mood overrides, pause length, sounds, pushed state,
 * cards and the toy. Most tests are tables whose rows carry a SCOPED_TRACE label naming the
 * failing case. The StartMode fixture builds on PetTest.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "behaviour/activity.h"
#include "pet_run.h"
#include "studio/pixel_cats.h"

namespace tavi {
namespace {

using testing::PetTest;

// The last key is avoided unless it is the only enabled one; nothing enabled, everything off, only
// unknown keys or no map at all give the empty key.
TEST(NextKey, DrawsAmongTheEnabledAvoidingTheLast) {
  struct Row {
    const char* name;
    std::optional<std::map<std::string, bool>> enabled;
    const char* last;
    std::set<std::string> possible;
  };
  const std::vector<Row> rows = {
      {"the only one, after nothing", std::map<std::string, bool>{{"box", true}}, "", {"box"}},
      {"the only one repeats", std::map<std::string, bool>{{"box", true}}, "box", {"box"}},
      {"the last is avoided", std::map<std::string, bool>{{"roam", true}, {"yarn", true}}, "roam", {"yarn"}},
      {"nothing enabled", std::map<std::string, bool>{}, "roam", {""}},
      {"all switched off", std::map<std::string, bool>{{"roam", false}, {"box", false}}, "", {""}},
      {"the last switched off", std::map<std::string, bool>{{"roam", false}}, "roam", {""}},
      {"keys outside the catalogue", std::map<std::string, bool>{{"dance", true}, {"idle", true}}, "", {""}},
      {"no map", std::nullopt, "", {""}},
  };
  Random random(3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Config c = materialiseDefaults();
    c.Enabled = row.enabled;
    std::set<std::string> drawn;
    // Fifty draws from seed 3 gather every outcome a row allows, so a two-way choice would show
    // both.
    for (int i = 0; i < 50; ++i) drawn.insert(nextKey(random, row.last, c));
    EXPECT_EQ(drawn, row.possible);
  }
}

// Avoiding "roam", 3200 draws over the sixteen other keys average 200 each; the 120 to 280 bounds
// check a roughly even spread.
TEST(NextKey, EveryOtherEnabledKeyComesUp) {
  Random random(5);
  Config c = materialiseDefaults();
  std::map<std::string, int> counts;
  for (int i = 0; i < 3200; ++i) ++counts[nextKey(random, "roam", c)];
  EXPECT_EQ(counts.size(), 16u);
  EXPECT_EQ(counts.count("roam"), 0u);
  for (const auto& [key, n] : counts) {
    EXPECT_GT(n, 120) << key;
    EXPECT_LT(n, 280) << key;
  }
}

class StartMode : public PetTest {};

TEST_F(StartMode, TheMoodPicksTheActivityWhenItIsEnabled) {
  struct Row {
    json::Value mood;
    const char* disabled;  // one activity switched off, or null
    const char* asked;
    const char* started;
  };
  // A matching mood overrides the asked activity (playful to yarn, sleepy to sleep, affectionate
  // to pet) unless that activity is switched off; the match is case-sensitive and non-string moods
  // are ignored.
  const std::vector<Row> rows = {
      {"playful", nullptr, "box", "yarn"},
      {"playful", nullptr, "", "yarn"},
      {"playful", nullptr, "yarn", "yarn"},
      {"sleepy", nullptr, "roam", "sleep"},
      {"sleepy", "sleep", "roam", "roam"},
      {"affectionate", nullptr, "box", "pet"},
      {"affectionate", "pet", "box", "box"},
      {"Playful", nullptr, "box", "box"},
      {5, nullptr, "box", "box"},
      {true, nullptr, "box", "box"},
      {nullptr, nullptr, "box", "box"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mood.dump() + " asked " + row.asked);
    Config c = materialiseDefaults();
    // Dereferences Enabled, relying on the defaults to supply a map.
    if (row.disabled) (*c.Enabled)[row.disabled] = false;
    s.currentConfig = c;
    setPixelPrefs(s, json::Value{{"mood", row.mood}});
    startMode(s, row.asked);
    EXPECT_EQ(s.activity.mode, row.started);
    EXPECT_EQ(s.activity.lastMode, row.started);
  }
}

TEST_F(StartMode, SetsTheActivityClockLengthAndAnchor) {
  struct Row {
    const char* key;
    std::int64_t follow;
    double length;
  };
  // Mouse lasts as many seconds as Follow, sleep lasts 10, and every other key, the empty one
  // included, lasts 6.
  for (const Row& row : {Row{"mouse", 1, 1}, Row{"mouse", 8, 8}, Row{"sleep", 1, 10}, Row{"roam", 1, 6}, Row{"", 8, 6},
                         Row{"photos", 8, 6}}) {
    SCOPED_TRACE(row.key);
    Config c = s.currentConfig;
    c.Follow = row.follow;
    s.currentConfig = c;
    s.activity.modeElapsed = 3;
    s.activity.clock = 50;
    s.pet.petPos = Point{123, 45};
    startMode(s, row.key);
    EXPECT_EQ(s.activity.modeLength, row.length);
    EXPECT_EQ(s.activity.modeElapsed, 0);
    EXPECT_EQ(s.activity.anchor.X, 123);
    EXPECT_EQ(s.activity.anchor.Y, 45);
    // The pause after it is 10 to 25 s at the default "playful".
    double pause = s.activity.nextActivityAt - (50 + row.length);
    EXPECT_GE(pause, 10);
    EXPECT_LE(pause, 25);
  }
}

TEST_F(StartMode, ThePauseIsAWholeNumberOfSecondsFromMinToMaxTimesTheFactor) {
  struct Row {
    const char* mischief;
    double factor;
  };
  // With Min 3 and Max 5, sixty starts must yield exactly the pauses 3, 4 and 5 once the factor is
  // divided out.
  for (const Row& row : {Row{"calm", 1.6}, Row{"playful", 1}, Row{"extra", 0.65}}) {
    SCOPED_TRACE(row.mischief);
    Config c = s.currentConfig;
    c.Mischief = row.mischief;
    c.Min = 3;
    c.Max = 5;
    s.currentConfig = c;
    std::set<double> pauses;
    for (int i = 0; i < 60; ++i) {
      startMode(s, "box");
      // 6 is box's length, as the previous test shows.
      pauses.insert((s.activity.nextActivityAt - s.activity.clock - 6) / row.factor);
    }
    ASSERT_EQ(pauses.size(), 3u);
    auto it = pauses.begin();
    EXPECT_NEAR(*it++, 3, 1e-12);
    EXPECT_NEAR(*it++, 4, 1e-12);
    EXPECT_NEAR(*it++, 5, 1e-12);
  }
}

TEST_F(StartMode, PlaysItsSoundAndPushesTheState) {
  struct Row {
    const char* key;
    const char* sound;  // null: none
  };
  for (const Row& row : {Row{"pet", "purr"}, Row{"notes", "meow"}, Row{"box", "meow"}, Row{"", nullptr}}) {
    SCOPED_TRACE(row.key);
    p.time += 1;  // past the spacing of sounds
    std::size_t loads = p.callsStartingWith("loadSound ").size();
    startMode(s, row.key);
    auto after = p.callsStartingWith("loadSound ");
    if (row.sound) {
      ASSERT_EQ(after.size(), loads + 1);
      EXPECT_EQ(after.back(), "loadSound " + s.resourcesDir + "/assets/" + row.sound + ".wav");
    } else {
      EXPECT_EQ(after.size(), loads);
    }
    // The pushed settings script must end with the started mode's key.
    EXPECT_NE(p.settingsScripts().back().find("\"mode\":\"" + std::string(row.key) + "\"}"), std::string::npos);
    EXPECT_EQ(p.statusTitle, "TaVi \u25B6");
  }
}

// Notes and photos each open one more media window with its own title; box opens none.
TEST_F(StartMode, TheCardActivitiesBringTheirCards) {
  startMode(s, "notes");
  ASSERT_EQ(s.cards.mediaWindows.size(), 1u);
  EXPECT_EQ(p.object(s.cards.mediaWindows[0]).title, "TaVi · یادداشت");
  startMode(s, "photos");
  ASSERT_EQ(s.cards.mediaWindows.size(), 2u);
  EXPECT_EQ(p.object(s.cards.mediaWindows[1]).title, "TaVi · عکس گربه");
  startMode(s, "box");
  EXPECT_EQ(s.cards.mediaWindows.size(), 2u);
}

TEST_F(StartMode, HidesTheToy) {
  // Three seconds of yarn first make the toy visible, so hiding it is observable.
  startAt("yarn", 600, 300);
  run(3);
  ASSERT_TRUE(p.object(s.pet.toyPanel).visible);
  startMode(s, "box");
  EXPECT_FALSE(p.object(s.pet.toyPanel).visible);
}

}  // namespace
}  // namespace tavi
