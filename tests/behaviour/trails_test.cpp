#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "behaviour/activity.h"
#include "behaviour/trails.h"
#include "pet_run.h"

namespace tavi {
namespace {

using testing::Frame;
using testing::PetTest;

class Footprints : public PetTest {
 protected:
  struct Life {
    int made = 0;    // tick that laid it
    int closed = 0;  // tick that removed it; 0 while alive
  };

  // Runs `n` ticks and notes, for every footprint, the tick it appeared
  // and the tick it was removed; also the most alive at once.
  std::vector<Life> lives(int n, double dt) {
    std::vector<Life> out;
    std::map<Ref, std::size_t> index;
    for (int tickNo = 1; tickNo <= n; ++tickNo) {
      std::vector<Ref> before;
      for (const Trail& t : s.activity.trails) before.push_back(t.Window);
      p.fireTimer(dt);
      mostAlive = std::max(mostAlive, s.activity.trails.size());
      for (const Trail& t : s.activity.trails) {
        if (!index.count(t.Window)) {
          index[t.Window] = out.size();
          out.push_back(Life{tickNo, 0});
        }
      }
      for (Ref w : before) {
        bool still = std::any_of(s.activity.trails.begin(), s.activity.trails.end(),
                                 [&](const Trail& t) { return t.Window == w; });
        if (!still) {
          out[index[w]].closed = tickNo;
          EXPECT_TRUE(p.object(w).closed);
          EXPECT_TRUE(p.object(w).released);
        }
      }
    }
    return out;
  }

  std::size_t mostAlive = 0;
};

// No closer than 0.36 s of running time, each for 2 s: at 0.04 s a tick one
// every 10 ticks, living 50; at 0.06 and 0.09 s a tick, 0.36 s is reached
// exactly and is not enough.
TEST_F(Footprints, AreSpacedAndLiveTwoSecondsOldestGoingFirst) {
  struct Row {
    double dt;
    int every;
    int life;
    std::size_t mostAlive;
  };
  for (const Row& row : {Row{0.04, 10, 50, 5}, Row{0.06, 7, 34, 5}, Row{0.09, 5, 23, 5}}) {
    SCOPED_TRACE(row.dt);
    s.activity.clock = 10;
    s.activity.lastTrailAt = 0;
    mostAlive = 0;
    startAt("footprints", 100, 300);
    // The activity lasts 6 s; the footprints outlive it.
    int activityTicks = static_cast<int>(std::lround(6 / row.dt));
    std::vector<Life> made = lives(activityTicks + row.life + 5, row.dt);
    ASSERT_FALSE(made.empty());
    for (std::size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(made[i].made, 1 + static_cast<int>(i) * row.every) << "the first on the first tick";
      EXPECT_EQ(made[i].closed - made[i].made, row.life);
    }
    EXPECT_LT(made.back().made, activityTicks);
    EXPECT_GE(made.back().made + row.every, activityTicks) << "laid for the whole activity";
    EXPECT_EQ(mostAlive, row.mostAlive);
    EXPECT_TRUE(s.activity.trails.empty());
  }
}

TEST_F(Footprints, SitUnderTheCatAsAGreyPatch) {
  s.activity.clock = 10;
  startAt("footprints", 100, 300);
  std::vector<Frame> frames = run(1);
  ASSERT_EQ(s.activity.trails.size(), 1u);
  const auto& w = p.object(s.activity.trails[0].Window);
  EXPECT_EQ(describe(w.frame), describe(Rect{{frames[0].X - 5, 303}, {7, 4}}));
  EXPECT_EQ(w.background.R, 0.25);
  EXPECT_EQ(w.background.G, 0.25);
  EXPECT_EQ(w.background.B, 0.25);
  EXPECT_EQ(w.background.A, 0.4);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.ignoresMouse);
  EXPECT_NEAR(s.activity.trails[0].Expires, 12.04, 1e-9);
}

TEST_F(Footprints, NeverMoreThanEighteen) {
  for (int i = 0; i < 20; ++i) addTrail(s);
  EXPECT_EQ(s.activity.trails.size(), kMaxTrails);
  EXPECT_EQ(p.liveObjects(HeadlessPlatform::Kind::ColorPanel), kMaxTrails);
}

TEST_F(Footprints, StartingAnyActivityClearsThem) {
  for (const char* key : {"footprints", "box", ""}) {
    SCOPED_TRACE(key);
    s.activity.clock += 10;
    startAt("footprints", 100, 300);
    run(25);
    ASSERT_EQ(s.activity.trails.size(), 3u);
    std::vector<Ref> windows;
    for (const Trail& t : s.activity.trails) windows.push_back(t.Window);
    startMode(s, key);
    EXPECT_TRUE(s.activity.trails.empty());
    for (Ref w : windows) {
      EXPECT_TRUE(p.object(w).closed);
      EXPECT_TRUE(p.object(w).released);
    }
  }
}

class Toy : public PetTest {
 protected:
  const HeadlessPlatform::Object& toy() { return p.object(s.pet.toyPanel); }
};

TEST_F(Toy, RollsInFrontOfTheWalkerAndFliesBesideTheHopper) {
  for (const char* key : {"yarn", "push"}) {
    SCOPED_TRACE(key);
    startAt(key, 600, 300);
    for (int i = 0; i < 5; ++i) {
      Frame f = run(1)[0];
      EXPECT_EQ(describe(toy().frame), describe(Rect{{f.X + 48 + 12, 300}, {28, 28}}));
    }
    EXPECT_EQ(p.object(s.pet.toyView).image, s.pet.catImages[16]);
    EXPECT_TRUE(toy().visible);
    EXPECT_TRUE(toy().ignoresMouse);
  }
  startAt("butterfly", 600, 300);
  for (int i = 0; i < 5; ++i) {
    Frame f = run(1)[0];
    EXPECT_EQ(describe(toy().frame), describe(Rect{{f.X + 48 + 8, f.Y + 0.7 * 48}, {26, 26}}));
  }
  EXPECT_EQ(p.object(s.pet.toyView).image, s.pet.catImages[17]);
  EXPECT_TRUE(toy().visible);
}

TEST_F(Toy, StaysWhollyOnScreen) {
  // The yarn of a cat near the right edge touches the edge.
  startAt("yarn", 1200, 300);
  run(1);
  EXPECT_EQ(describe(toy().frame), "1252,300,28,28");
  // A screen narrower than the toy pins it to the left edge.
  s.pet.screenBounds = Bounds{40, 10, 20, 800};
  drawToy(s, 17, 26, 500, 300);
  EXPECT_EQ(describe(toy().frame), "40,300,26,26");
  // Out-of-range sprites are ignored rather than read past the pictures.
  drawToy(s, 20, 26, 0, 0);
  drawToy(s, -1, 26, 0, 0);
  EXPECT_EQ(describe(toy().frame), "40,300,26,26");
}

TEST_F(Toy, IsHiddenWhenTheActivityEnds) {
  startAt("yarn", 600, 300);
  run(149);
  EXPECT_TRUE(toy().visible);
  run(1);
  EXPECT_EQ(s.activity.mode, "idle");
  EXPECT_FALSE(toy().visible);
}

}  // namespace
}  // namespace tavi
