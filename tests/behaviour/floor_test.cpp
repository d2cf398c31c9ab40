// The desktop around the cat on the in-memory desktop: where a dropped cat
// goes on from, the floor it stands and walks on (window tops, the bottom
// of the work area) and falls to, and the cat that sleeps while the user is
// away and stops behind a locked screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "behaviour/away.h"
#include "behaviour/floor.h"
#include "behaviour/tick.h"
#include "core/tick_timer.h"
#include "pet/pet.h"
#include "pet_run.h"

namespace tavi {
namespace {

using testing::PetTest;

// A window's frame by its left, right, bottom and top edges.
Surface window(std::uint64_t id, double left, double right, double bottom, double top) {
  return Surface{id, Rect{{left, bottom}, {right - left, top - bottom}}};
}

// The ground under the point x for feet at `feet`, on a 1280 x 772 work area
// starting at y = 0, for a cat of 48.
TEST(GroundBelow, TheNearestFreeEdgeThatLeavesRoomElseTheBottom) {
  const Bounds area{0, 0, 1280, 772};
  //      y
  //  700 |        +-----A(3)-----+            A: too high for a cat of 48
  //  400 |   +---B(1)---+        |
  //      |   |       +--C(2)--+  |            C: above B, hides B's edge over it
  //  300 |   |       |        |  |
  //    0 +---+-------+--------+--+---- x
  //          100     300    600  700   (B 100-500, C 300-600 top 420, A 550-900)
  const std::vector<Surface> ws = {window(1, 100, 500, 50, 400), window(2, 300, 600, 100, 420),
                                   window(3, 550, 900, 0, 740)};
  struct Row {
    const char* what;
    double x, feet;
    double ground;
    std::uint64_t on;
  };
  const Row rows[] = {
      {"over B alone, from above", 200, 600, 400, 1},
      {"standing exactly on B", 200, 400, 400, 1},
      {"just below B's top: B is no floor", 200, 399, 0, 0},
      {"over B and C: the higher, C", 350, 600, 420, 2},
      {"under C's top only: B's edge is hidden by C", 350, 410, 0, 0},
      {"past every window", 1000, 500, 0, 0},
      {"A's top leaves no room for the cat", 800, 800, 0, 0},
      {"on B's very edge", 100, 450, 400, 1},
  };
  for (const Row& r : rows) {
    Ground g = groundBelow(ws, area, r.x, r.feet, 48);
    EXPECT_EQ(g.Y, r.ground) << r.what;
    EXPECT_EQ(g.On, r.on) << r.what;
  }
  EXPECT_EQ(groundBelow({}, Bounds{10, 30, 500, 500}, 100, 300, 48).Y, 30) << "no windows: the work area's bottom";
}

class Floor : public PetTest {
 protected:
  Floor() {
    s.desktopPrefs.KeepToFloor = true;
    watchFloor(s);
  }
  double side() const { return static_cast<double>(s.currentConfig.Size); }
  // Ticks until the cat stands again (at most `limit` ticks); answers how
  // many it fell and checks that it showed the falling pose meanwhile.
  int fallUntilLanded(int limit = 100) {
    int n = 0;
    p.fireTimer();
    while (s.around.falling && n < limit) {
      EXPECT_EQ(s.pet.shownFrame, kFallingSprite);
      p.fireTimer();
      ++n;
    }
    return n;
  }
};

TEST_F(Floor, OffByDefaultAndTheWindowsAreWatchedOnlyWhileOn) {
  EXPECT_FALSE(DesktopPrefs{}.KeepToFloor);
  EXPECT_TRUE(p.surfacesWatched);
  s.desktopPrefs.KeepToFloor = false;
  watchFloor(s);
  EXPECT_FALSE(p.surfacesWatched);
  // Off, a cat left in mid-air stays there, as it always did.
  enableOnly({"box"});
  startAt("box", 400, 300);
  testing::PetTest::run(10);
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 300);
}

// Dropped cats fall to the nearest surface below them and land on it.
TEST_F(Floor, ADroppedCatFallsToTheNearestSurfaceBelow) {
  struct Row {
    const char* what;
    std::vector<Surface> windows;
    Point drop;
    double lands;
    std::uint64_t on;
  };
  const std::vector<Row> rows = {
      {"no windows: the bottom", {}, {400, 500}, 0, 0},
      {"a window below", {window(7, 300, 700, 100, 350)}, {400, 500}, 350, 7},
      {"a window beside, not below", {window(7, 600, 900, 100, 350)}, {400, 500}, 0, 0},
      {"the upper of two", {window(7, 300, 700, 0, 200), window(8, 350, 650, 150, 420)}, {400, 700}, 420, 8},
      {"dropped below a window's top: it is in front of it", {window(7, 300, 700, 0, 600)}, {400, 500}, 0, 0},
      {"on a window already: it stays", {window(7, 300, 700, 100, 350)}, {400, 350}, 350, 7},
  };
  for (const Row& r : rows) {
    p.surfaceList = r.windows;
    enableOnly({"box"});
    startAt("box", r.drop.X, r.drop.Y);
    dropOnFloor(s);
    int ticks = fallUntilLanded();
    EXPECT_LT(ticks, 40) << r.what << ": a fall takes well under two seconds";
    EXPECT_FALSE(s.around.falling) << r.what;
    EXPECT_DOUBLE_EQ(s.pet.petPos.Y, r.lands) << r.what;
    EXPECT_DOUBLE_EQ(s.pet.petPos.X, r.drop.X) << r.what << ": it falls straight down";
    EXPECT_EQ(s.around.standingOn, r.on) << r.what;
  }
}

TEST_F(Floor, AWalkGoesAlongTheWindowAndFallsOffItsEnd) {
  // The window's top at 300 ends at x = 500; the cat's middle passes it
  // when its left edge passes 476.
  p.surfaceList = {window(5, 200, 500, 0, 300)};
  enableOnly({"roam"});
  startAt("roam", 400, 300);
  double lastY = 300;
  bool fell = false;
  for (int i = 0; i < 150 && !fell; ++i) {
    p.fireTimer();
    if (s.pet.petPos.X + side() / 2 <= 500) {
      ASSERT_DOUBLE_EQ(s.pet.petPos.Y, 300) << "on the window at x " << s.pet.petPos.X;
    } else {
      fell = s.around.falling || s.pet.petPos.Y < lastY;
    }
  }
  ASSERT_TRUE(fell) << "walked off the end";
  fallUntilLanded();
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 0) << "landed on the bottom";
  // And walks on along the bottom.
  double x = s.pet.petPos.X;
  testing::PetTest::run(5);
  EXPECT_GT(s.pet.petPos.X, x);
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 0);
}

TEST_F(Floor, TheCatRidesAlongWithItsWindowAndFallsWhenItGoes) {
  p.surfaceList = {window(5, 200, 700, 0, 300)};
  enableOnly({"box"});
  startAt("box", 400, 300);
  p.fireTimer();
  ASSERT_EQ(s.around.standingOn, 5u);

  // Moved by the user: 60 right and 100 up.
  p.surfaceList = {window(5, 260, 760, 100, 400)};
  p.fireTimer();
  EXPECT_DOUBLE_EQ(s.pet.petPos.X, 460);
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 400);

  // Minimised, closed or moved to another workspace: gone from the list.
  p.surfaceList = {};
  fallUntilLanded();
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 0);
  EXPECT_EQ(s.around.standingOn, 0u);
}

TEST_F(Floor, TheEndOfFollowingThePointerLeavesTheCatToFall) {
  enableOnly({"mouse"});
  s.currentConfig.Follow = 1;
  p.mouse = Point{600, 500};
  startAt("mouse", 600, 0);
  testing::PetTest::run(26);  // one second of following, up toward the pointer
  ASSERT_GT(s.pet.petPos.Y, 100) << "following lifts the cat off the floor";
  ASSERT_EQ(s.activity.mode, "idle");
  fallUntilLanded();
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 0);
}

// A drop sets where the activity goes on from, with the floor or without.
class Drop : public PetTest {
 protected:
  void dropAt(Point to) {
    p.dragHandler = [&, to](Ref panel) { p.setFrame(panel, Rect{to, p.frame(panel).S}); };
    p.pressMouse(1);
  }
};

TEST_F(Drop, AWalkGoesOnAtTheDropHeight) {
  enableOnly({"roam"});
  startAt("roam", 200, 0);
  testing::PetTest::run(10);
  dropAt({500, 400});
  testing::PetTest::run(10);
  // Regression: the next tick put it back at its old height.
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 400);
  EXPECT_NEAR(s.pet.petPos.X, 500 + 34 * 0.4, 1e-9);
}

TEST_F(Drop, AHopGoesOnAroundTheDropPointWithoutAJump) {
  enableOnly({"pounce"});
  startAt("pounce", 900, 100);
  testing::PetTest::run(13);
  dropAt({300, 300});
  // Regression: the cat jumped back to hop around its old spot.
  Point before = s.pet.petPos;
  p.fireTimer();
  EXPECT_LT(std::abs(s.pet.petPos.X - before.X), 10);
  EXPECT_LT(std::abs(s.pet.petPos.Y - before.Y), 10);
  for (int i = 0; i < 60; ++i) {
    p.fireTimer();
    ASSERT_LT(std::abs(s.pet.petPos.X - 300), 141) << "tick " << i;
  }
}

TEST_F(Drop, ADropWithTheFloorOnFallsAndGoesOnFromTheGround) {
  s.desktopPrefs.KeepToFloor = true;
  watchFloor(s);
  enableOnly({"roam"});
  startAt("roam", 200, 0);
  testing::PetTest::run(3);
  dropAt({500, 400});
  EXPECT_TRUE(s.around.falling);
  int ticks = 0;
  while (s.around.falling && ticks++ < 100) p.fireTimer();
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 0);
  testing::PetTest::run(5);
  EXPECT_DOUBLE_EQ(s.pet.petPos.Y, 0) << "the walk goes on along the ground it fell to";
}

TEST(DropOnAnotherMonitor, AHopGoesOnThereAndIsNotPinnedToItsEdge) {
  testing::TestApp app;
  auto monitor = [](const char* name, double x, double w, bool primary) {
    Monitor m;
    m.Name = name;
    m.Frame = m.WorkArea = Rect{{x, 0}, {w, 768}};
    m.Primary = primary;
    return m;
  };
  app.platform.monitorList = {monitor("LEFT", 0, 1024, false), monitor("RIGHT", 1024, 1280, true)};
  app.start();
  AppState& s = app.state;
  s.run.running = true;
  s.pet.petPos = Point{1600, 0};
  startMode(s, "pounce");
  for (int i = 0; i < 5; ++i) app.platform.fireTimer();
  app.platform.dragHandler = [&](Ref panel) {
    app.platform.setFrame(panel, Rect{{300, 300}, app.platform.frame(panel).S});
  };
  app.platform.pressMouse(1);
  ASSERT_EQ(s.pet.screenBounds.X, 0);
  // Regression: the anchor stayed on the right monitor, so every tick put
  // the cat against the left monitor's right edge.
  for (int i = 0; i < 100; ++i) {
    app.platform.fireTimer();
    ASSERT_LT(s.pet.petPos.X, 1024 - 48 - 100) << "tick " << i << " in " << s.activity.mode;
  }
}

class Away : public PetTest {
 protected:
  Away() {
    s.desktopPrefs.SleepWhenAway = true;
    s.desktopPrefs.AwayMinutes = 2;
    p.lastInputAt = p.time;
    enableOnly({"box"});
  }
  // Runs `seconds` of ticks at the frame rate.
  void runFor(double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.04)); ++i) p.fireTimer();
  }
};

TEST_F(Away, SleepsAfterTheMinutesWithoutInputAndGreetsWithAStretch) {
  startMode(s, "box");
  runFor(119);
  EXPECT_NE(s.activity.mode, "sleep");
  runFor(2);
  EXPECT_EQ(s.activity.mode, "sleep");
  // Asleep however long the user stays away.
  runFor(60);
  EXPECT_EQ(s.activity.mode, "sleep");
  EXPECT_EQ(s.pet.shownFrame, 6);

  p.lastInputAt = p.time;
  runFor(1.1);
  EXPECT_EQ(s.activity.mode, "stretch");
  EXPECT_EQ(s.pet.shownFrame, 7);
  EXPECT_FALSE(s.around.userAway);
}

TEST_F(Away, TheIdleTimeIsAskedOnlyWhenItCouldHaveRunOut) {
  startMode(s, "box");
  p.idleQueries = 0;
  runFor(100);
  // One look at the start; the next is due when the two minutes could be up.
  EXPECT_EQ(p.idleQueries, 1);
  p.lastInputAt = p.time - 10;  // the user typed 90 s in
  runFor(30);
  EXPECT_EQ(p.idleQueries, 2) << "at 120 s: 30 s idle, so the next look is at 210 s";
  EXPECT_NE(s.activity.mode, "sleep");
  runFor(80.5);
  EXPECT_EQ(s.activity.mode, "sleep");
  EXPECT_LE(p.idleQueries, 4);
  // Away: one look a second, no more.
  p.idleQueries = 0;
  runFor(40);
  EXPECT_GE(p.idleQueries, 36);
  EXPECT_LE(p.idleQueries, 41);
}

TEST_F(Away, OffOrUnknownIdleTimeLeavesTheCatAlone) {
  s.desktopPrefs.SleepWhenAway = false;
  startMode(s, "box");
  p.lastInputAt = p.time - 1000;
  runFor(2);
  EXPECT_EQ(s.activity.mode, "box");
  EXPECT_EQ(p.idleQueries, 0);

  s.desktopPrefs.SleepWhenAway = true;
  p.lastInputAt.reset();
  runFor(2);
  EXPECT_EQ(s.activity.mode, "box");
  EXPECT_EQ(p.idleQueries, 1) << "asked once; unknown stays unknown";
}

TEST_F(Away, ALockedSessionStopsTheTimerAndNoTimePasses) {
  startMode(s, "box");
  runFor(1);
  double clock = s.activity.clock;
  p.active = false;
  p.changeDesktop();
  p.fireTimer();
  EXPECT_FALSE(p.timerValid) << "behind the lock the timer stops";
  p.time += 600;
  p.lastInputAt = p.time;
  p.active = true;
  p.changeDesktop();
  EXPECT_TRUE(p.timerValid);
  p.fireTimer();
  EXPECT_NEAR(s.activity.clock, clock + 0.04, 1e-9) << "the locked time is not running time";
  EXPECT_EQ(s.activity.mode, "box");
}

}  // namespace
}  // namespace tavi
