/*
 * Drives the tick through PetTest or a fresh TestApp, firing the headless timer and reading the
 * pet after each tick. It covers every activity's sprites over time, where still, walking, hopping
 * and following cats go, the 0.1 s cap on late ticks, paused and dragged ticks, focus, the idle
 * pause by mischief, replay from a seed and a due reminder. Sprite 4 is the rest pose that each
 * ending tick shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "behaviour/activity.h"
#include "behaviour/tick.h"
#include "core/state.h"
#include "pet_run.h"
#include "studio/pixel_cats.h"

namespace tavi {
namespace {

using testing::Frame;
using testing::PetTest;
using testing::runs;
using testing::spritesOf;

class Tick : public PetTest {};

// Each activity from its start, with the cat standing at (600, 300) on a
// 1280 x 800 screen. Rows that play to the end finish with the tick that ends
// the activity, which already rests.
TEST_F(Tick, EachActivityDrawsItsSpritesOverTime) {
  struct Row {
    const char* key;
    double dt;
    int ticks;
    std::vector<int> sprites;
  };
  // Roam traced: the phase grows 0.28 a tick, so ticks 1-3 (0.28 to 0.84) show 0 and ticks 4-7
  // (1.12 to 1.96) show 1. Box at 0.1 s grows 0.13 a tick and first passes 1 on tick 8, hence
  // seven ticks of 19.
  const std::vector<Row> rows = {
      // Seven walking frames a second, 0 1 2 3 0 ...: 7 t = 0.28 per tick.
      {"roam", 0.04, 25, runs({{0, 3}, {1, 4}, {2, 3}, {3, 4}, {0, 3}, {1, 4}, {2, 3}, {3, 1}})},
      {"footprints", 0.04, 8, runs({{0, 3}, {1, 4}, {2, 1}})},
      {"yarn", 0.04, 8, runs({{0, 3}, {1, 4}, {2, 1}})},
      {"push", 0.04, 8, runs({{0, 3}, {1, 4}, {2, 1}})},
      {"mouse", 0.04, 8, runs({{0, 3}, {1, 4}, {2, 1}})},
      // Asleep after 1.5 s, for the rest of its 10 s.
      {"sleep", 0.1, 100, runs({{13, 14}, {6, 85}, {4, 1}})},
      // 19 and 18 in turn, 1.3 changes a second.
      {"box", 0.1, 60, runs({{19, 7}, {18, 8}, {19, 8}, {18, 7}, {19, 8}, {18, 8}, {19, 7}, {18, 6}, {4, 1}})},
      {"pounce", 0.1, 60, runs({{8, 59}, {4, 1}})},
      {"butterfly", 0.1, 60, runs({{8, 59}, {4, 1}})},
      {"pet", 0.1, 60, runs({{12, 59}, {4, 1}})},
      {"notes", 0.1, 60, runs({{12, 59}, {4, 1}})},
      {"peek", 0.1, 60, runs({{15, 59}, {4, 1}})},
      {"tail", 0.1, 60, runs({{11, 59}, {4, 1}})},
      {"roll", 0.1, 60, runs({{10, 59}, {4, 1}})},
      {"groom", 0.1, 60, runs({{5, 59}, {4, 1}})},
      {"stretch", 0.1, 60, runs({{7, 59}, {4, 1}})},
      {"photos", 0.1, 60, runs({{4, 60}})},
      {"", 0.1, 60, runs({{4, 60}})},
  };
  // The rows share one fixture; startAt sets the position and mode afresh for each.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    startAt(row.key, 600, 300);
    EXPECT_EQ(spritesOf(run(row.ticks, row.dt)), row.sprites);
  }
}

// Still activities must hold both coordinates exactly; peek keeps x but drops y to 0.
TEST_F(Tick, StillActivitiesStayWherePutAndPeekDropsToTheBottom) {
  for (const char* key : {"box", "pet", "notes", "tail", "roll", "groom", "sleep", "stretch", "photos", ""}) {
    SCOPED_TRACE(key);
    startAt(key, 400, 300);
    for (const Frame& f : run(20)) {
      EXPECT_EQ(f.X, 400);
      EXPECT_EQ(f.Y, 300);
    }
  }
  startAt("peek", 400, 300);
  for (const Frame& f : run(20)) {
    EXPECT_EQ(f.X, 400);
    EXPECT_EQ(f.Y, 0);
  }
}

// The right limit is 1280 - 48 = 1232; 34 points a second is 1.36 a tick.
TEST_F(Tick, RoamWrapsAtTheRightEdgeAtItsStartingHeight) {
  // Traced: 1222 plus 1.36 a tick reaches 1231.52 on tick 7. The next step, 1232.88, passes 1232,
  // so tick 8 restarts at x = 0 with y untouched. From y 790 the cat walks at 800 - 48 = 752.
  startAt("roam", 1222, 300);
  testing::expectFrames(run(10), {{0, 1223.36, 300},
                                  {0, 1224.72, 300},
                                  {0, 1226.08, 300},
                                  {1, 1227.44, 300},
                                  {1, 1228.80, 300},
                                  {1, 1230.16, 300},
                                  {1, 1231.52, 300},
                                  {2, 0, 300},
                                  {2, 1.36, 300},
                                  {2, 2.72, 300}});
  // A start above the top walks at the highest height the cat fits.
  startAt("roam", 100, 790);
  for (const Frame& f : run(5)) EXPECT_EQ(f.Y, 752);
}

// Over 149 ticks each hop must reach, to within 0.1, 70 either side of x 600 and 55 above y 300.
// It must never pass those limits or sink below the start.
TEST_F(Tick, HopsSwayAndBounceWithinTheirReach) {
  for (const char* key : {"pounce", "butterfly"}) {
    SCOPED_TRACE(key);
    startAt(key, 600, 300);
    std::vector<Frame> frames = run(149);
    double left = 600, right = 600, top = 300;
    for (const Frame& f : frames) {
      EXPECT_GE(f.Y, 300) << "never below the start";
      left = std::min(left, f.X);
      right = std::max(right, f.X);
      top = std::max(top, f.Y);
    }
    EXPECT_LE(right, 670);
    EXPECT_GT(right, 669.9);
    EXPECT_GE(left, 530);
    EXPECT_LT(left, 530.1);
    EXPECT_LE(top, 355);
    EXPECT_GT(top, 354.9);
  }
}

// Targets are the pointer less half the cat (24), clamped to 0 .. screen - 48. So (640, 400) gives
// (616, 376), and (1280, 800) gives 1256 and 776, clamped to 1232 and 752.
TEST_F(Tick, FollowApproachesThePointerWithoutOvershooting) {
  struct Row {
    Point pointer;
    Point target;  // the cat's corner, whole on screen
    double dt;
  };
  const std::vector<Row> rows = {
      {{1280, 800}, {1232, 752}, 0.04},
      {{-50, -50}, {0, 0}, 0.04},
      {{640, 400}, {616, 376}, 0.04},
      // Late ticks close at most 30 % of the way.
      {{1280, 800}, {1232, 752}, 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE((testing::Frame{0, row.pointer.X, row.pointer.Y}));
    startAt("mouse", 400, 200);
    p.mouse = row.pointer;
    // Every tick of the 8 s the activity lasts, but the one that ends it.
    int ticks = static_cast<int>(std::lround(8 / std::min(row.dt, 0.1))) - 1;
    std::vector<Frame> frames = run(ticks, row.dt);
    double dx = row.target.X - 400, dy = row.target.Y - 200;
    for (const Frame& f : frames) {
      double ndx = row.target.X - f.X, ndy = row.target.Y - f.Y;
      // A nonnegative product means the remaining distance kept its sign, so the cat did not cross
      // the target. The next two checks keep that distance from growing.
      EXPECT_GE(ndx * dx, 0) << "overshot in x";
      EXPECT_GE(ndy * dy, 0) << "overshot in y";
      EXPECT_LE(std::abs(ndx), std::abs(dx));
      EXPECT_LE(std::abs(ndy), std::abs(dy));
      dx = ndx;
      dy = ndy;
    }
    EXPECT_NEAR(frames.back().X, row.target.X, 1e-6);
    EXPECT_NEAR(frames.back().Y, row.target.Y, 1e-6);
  }
}

TEST_F(Tick, ALateTickCountsAsATenthOfASecond) {
  startAt("roam", 100, 300);
  // 2 s late counts as 0.1 s: roam's 34 points a second moves 3.4, from 100 to 103.4. lastTick
  // still jumps to now, so the lost time is not counted later.
  p.fireTimer(2.0);
  EXPECT_DOUBLE_EQ(s.activity.clock, 0.1);
  EXPECT_DOUBLE_EQ(s.activity.modeElapsed, 0.1);
  EXPECT_DOUBLE_EQ(s.pet.petPos.X, 103.4);
  EXPECT_EQ(s.tick.lastTick, p.time);
}

TEST_F(Tick, PausedOrDraggedTicksOnlyKeepTime) {
  for (bool dragged : {false, true}) {
    SCOPED_TRACE(dragged ? "dragged" : "paused");
    startAt("roam", 100, 300);
    run(3);
    double clock = s.activity.clock, elapsed = s.activity.modeElapsed;
    Point pos = s.pet.petPos;
    if (dragged) {
      s.shell.dragging = true;
    } else {
      s.run.running = false;
    }
    // The trailing space keeps panel 1 from also matching calls for panel 12.
    const std::string petFrames = "setFrame " + std::to_string(s.pet.petPanel) + " ";
    std::size_t drawn = p.callsStartingWith(petFrames).size();
    run(50, 0.5);
    EXPECT_EQ(p.callsStartingWith(petFrames).size(), drawn) << "nothing drawn";
    EXPECT_EQ(s.activity.clock, clock);
    EXPECT_EQ(s.activity.modeElapsed, elapsed);
    EXPECT_EQ(s.pet.petPos.X, pos.X);
    EXPECT_EQ(s.tick.lastTick, p.time);
    EXPECT_EQ(p.tickScopesOpen, 0);
    s.shell.dragging = false;
    s.run.running = true;
    // No long interval after the break.
    run(1);
    // The first tick after the break adds 0.04, not the 25 s that passed, because lastTick kept up
    // during it.
    EXPECT_NEAR(s.activity.clock, clock + 0.04, 1e-9);
  }
}

TEST_F(Tick, FocusFreezesTheCatAndItGoesOnWhereItStood) {
  // A second program runs 40 ticks without focus, as the reference that the focused run must
  // match.
  testing::TestApp plain;
  plain.start();
  plain.state.run.running = true;
  plain.state.pet.petPos = Point{600, 300};
  startMode(plain.state, "roam");
  std::vector<Frame> uninterrupted;
  for (int i = 0; i < 40; ++i) {
    plain.platform.fireTimer(0.04);
    uninterrupted.push_back(Frame{plain.state.pet.shownFrame, plain.state.pet.petPos.X, plain.state.pet.petPos.Y});
  }

  startAt("roam", 600, 300);
  std::vector<Frame> before = run(15);
  Ref sound = s.activity.currentSound;
  ASSERT_TRUE(p.object(sound).playing);
  double clock = s.activity.clock;
  s.studio.waterElapsed = 100;
  s.studio.breakElapsed = 200;
  setPixelPrefs(s, json::Value{{"focus", true}});
  // Focus shows sprite 6 at the last unfocused position on each tick, freezes the clock, zeroes
  // both studio timers and stops the sound without releasing it.
  for (const Frame& f : run(10)) EXPECT_EQ(f, (Frame{6, before.back().X, before.back().Y}));
  EXPECT_EQ(s.activity.clock, clock);
  EXPECT_EQ(s.studio.waterElapsed, 0);
  EXPECT_EQ(s.studio.breakElapsed, 0);
  EXPECT_FALSE(p.object(sound).playing);
  EXPECT_FALSE(p.object(sound).released) << "stopped, not released";
  EXPECT_EQ(p.tickScopesOpen, 0);

  // Only the boolean true is focus.
  setPixelPrefs(s, json::Value{{"focus", "true"}});
  std::vector<Frame> after = run(25);
  before.insert(before.end(), after.begin(), after.end());
  // The 15 ticks before focus plus the 25 after must equal the reference's 40, so the 10 focused
  // ticks advanced nothing.
  testing::expectFrames(before, uninterrupted);
}

TEST_F(Tick, AnActivityEndsAtRestAndTheNextIsDrawnATickAfterItStarts) {
  enableOnly({"groom"});
  startMode(s, "groom");
  // Made visible so that the check below shows the activity's end hides it.
  p.object(s.pet.toyPanel).visible = true;
  std::vector<Frame> frames = run(60, 0.1);
  EXPECT_EQ(s.activity.mode, "idle");
  EXPECT_FALSE(p.object(s.pet.toyPanel).visible);
  EXPECT_NE(p.settingsScripts().back().find("\"mode\":\"idle\""), std::string::npos);
  EXPECT_EQ(spritesOf(frames), runs({{5, 59}, {4, 1}}));
}

// Min = Max = 10: the pause after a 6 s activity lasts 10 s times the
// mischief factor; at 0.1 s a tick that is ten ticks a second.
TEST_F(Tick, TheIdlePauseFollowsTheMischief) {
  struct Row {
    const char* mischief;
    std::int64_t min, max;
    int pauseTicks;
  };
  // Groom lasts 6 s, which is 60 ticks. The pauses are 10 s times 1.6, 1.0 and 0.65, and 3 s times
  // 0.65 = 1.95 s, which 0.1 s ticks pass only on the 20th.
  for (const Row& row :
       {Row{"calm", 10, 10, 160}, Row{"playful", 10, 10, 100}, Row{"extra", 10, 10, 65}, Row{"extra", 3, 3, 20}}) {
    SCOPED_TRACE(row.mischief);
    testing::TestApp fresh;
    fresh.start();
    auto& st = fresh.state;
    st.run.running = true;
    Config c = st.currentConfig;
    c.Mischief = row.mischief;
    c.Min = row.min;
    c.Max = row.max;
    // With groom the only choice, the activity after the pause is groom again, so its sprite 5 is
    // known.
    c.Enabled = std::map<std::string, bool>{{"groom", true}};
    st.currentConfig = c;
    st.pet.petPos = Point{600, 300};
    startMode(st, "groom");
    std::vector<Frame> frames;
    for (int i = 0; i < 60 + row.pauseTicks + 1; ++i) {
      fresh.platform.fireTimer(0.1);
      frames.push_back(Frame{st.pet.shownFrame, st.pet.petPos.X, st.pet.petPos.Y});
    }
    // Rest on the tick that ends the activity, through the pause, and on the
    // tick that starts the next; the new one shows a tick later.
    EXPECT_EQ(spritesOf(frames), runs({{5, 59}, {4, row.pauseTicks + 1}, {5, 1}}));
  }
}

TEST(TickReplay, AWholeRunReplaysFromTheSeed) {
  struct Played {
    std::vector<Frame> frames;
    std::set<std::string> modes;
    std::size_t drawings = 0;
  };
  // Both apps get seed 7 and identical input, and Frame's operator== has no tolerance, so the runs
  // must match bit for bit.
  auto play = [](testing::TestApp& a) {
    Played out;
    a.start();
    a.platform.pressHotkey();
    a.platform.mouse = Point{300, 500};
    const std::string petFrames = "setFrame " + std::to_string(a.state.pet.petPanel) + " ";
    std::size_t before = a.platform.callsStartingWith(petFrames).size();
    for (int i = 0; i < 4000; ++i) {
      // Every seventh tick, starting at i = 0, is 0.06 s: uneven, but still under the 0.1 s cap.
      a.platform.fireTimer(i % 7 == 0 ? 0.06 : 0.04);
      out.frames.push_back(Frame{a.state.pet.shownFrame, a.state.pet.petPos.X, a.state.pet.petPos.Y});
      out.modes.insert(a.state.activity.mode);
    }
    out.drawings = a.platform.callsStartingWith(petFrames).size() - before;
    return out;
  };
  testing::TestApp one(7), two(7);
  Played first = play(one);
  Played second = play(two);
  EXPECT_EQ(first.frames, second.frames);
  EXPECT_GE(first.modes.size(), 5u) << "several activities played";
  for (const Frame& f : first.frames) {
    EXPECT_GE(f.Sprite, 0);
    EXPECT_LE(f.Sprite, 19);
  }
  EXPECT_EQ(first.drawings, 4000u) << "every tick of a running pet draws exactly once";
  EXPECT_EQ(one.platform.tickScopesOpen, 0);
}

TEST_F(Tick, ADueReminderOpensACard) {
  enableOnly({"groom"});
  setPixelPrefs(s, json::Value{{"water", true}, {"waterMinutes", 5}});
  startMode(s, "groom");
  // 300 s in steps that add up exactly.
  run(4799, 0.0625);
  EXPECT_TRUE(s.cards.mediaWindows.empty());
  run(1, 0.0625);
  ASSERT_EQ(s.cards.mediaWindows.size(), 1u);
  const auto& card = p.object(s.cards.mediaWindows[0]);
  EXPECT_EQ(card.title, "TaVi");
  const std::string body = "<p dir=rtl>وقت نوشیدن یک جرعه آب است. / Time for water.</p>";
  ASSERT_GE(card.html.size(), body.size());
  EXPECT_EQ(card.html.substr(card.html.size() - body.size()), body);
}

}  // namespace
}  // namespace tavi
