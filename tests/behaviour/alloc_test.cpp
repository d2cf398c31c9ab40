// A steady tick must not touch the heap: it runs 25 times a second for the
// life of the program. This program replaces the global allocator so that it
// can count; the quiet desktop keeps the desktop's own work out of the count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "behaviour/activity.h"
#include "behaviour/quiet_platform.h"
#include "behaviour/tick.h"
#include "studio/pixel_cats.h"

namespace {

// Global because the allocator it counts is global.
std::size_t allocations = 0;

void* counted(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tavi {
namespace {

// Allocations made by 1000 ticks of 0.04 s after `warmUp` ticks.
std::size_t allocationsPerThousandTicks(testing::QuietApp& app, int warmUp = 10) {
  for (int i = 0; i < warmUp; ++i) {
    app.platform.time += 0.04;
    tick(app.s);
  }
  std::size_t before = allocations;
  for (int i = 0; i < 1000; ++i) {
    app.platform.time += 0.04;
    tick(app.s);
  }
  return allocations - before;
}

// Starts `key` and keeps it going for longer than the count.
void playing(testing::QuietApp& app, const char* key) {
  startMode(app.s, key);
  app.s.activity.modeLength = 1e9;
}

TEST(SteadyTicks, DoNotAllocate) {
  struct Row {
    const char* name;
    void (*setUp)(testing::QuietApp&);
  };
  const Row rows[] = {
      {"roam", [](testing::QuietApp& app) { playing(app, "roam"); }},
      {"mouse",
       [](testing::QuietApp& app) {
         app.platform.mouse = Point{100, 700};
         playing(app, "mouse");
       }},
      {"yarn", [](testing::QuietApp& app) { playing(app, "yarn"); }},
      {"butterfly", [](testing::QuietApp& app) { playing(app, "butterfly"); }},
      {"sleep", [](testing::QuietApp& app) { playing(app, "sleep"); }},
      {"idle",
       [](testing::QuietApp& app) {
         app.s.activity.mode = "idle";
         app.s.activity.nextActivityAt = 1e9;
       }},
      {"paused", [](testing::QuietApp& app) { app.s.run.running = false; }},
      {"focus",
       [](testing::QuietApp& app) {
         playing(app, "roam");
         setPixelPrefs(app.s, json::Value{{"focus", true}});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::QuietApp app;
    row.setUp(app);
    EXPECT_EQ(allocationsPerThousandTicks(app), 0u);
  }
}

// The footprints' windows come and go, but their list keeps its room.
TEST(SteadyTicks, FootprintsReuseTheirList) {
  testing::QuietApp app;
  app.s.activity.clock = 10;
  playing(app, "footprints");
  EXPECT_EQ(allocationsPerThousandTicks(app, 100), 0u);
  EXPECT_FALSE(app.s.activity.trails.empty());
}

// The counter must see what it is meant to see.
TEST(SteadyTicks, TheCounterCounts) {
  std::size_t before = allocations;
  void* p = ::operator new(100);
  EXPECT_EQ(allocations - before, 1u);
  ::operator delete(p);
}

}  // namespace
}  // namespace tavi
