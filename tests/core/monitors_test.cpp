/*
 * Tests for the monitor helpers. A monitor's key is its connector name, its size and its origin.
 * findMonitor resolves a key by exact key, then connector, then place; homeMonitor falls back to
 * the primary and then the first monitor. monitorAt picks the monitor that holds a point or is
 * nearest to it, and overlapArea measures shared area.
 */
#include "core/monitors.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

Monitor monitor(std::string name, double x, double y, double w, double h, bool primary = false) {
  Monitor m;
  m.Name = std::move(name);
  m.Frame = Rect{{x, y}, {w, h}};
  // The work area starts 30 below the top of the frame and is 30 shorter.
  m.WorkArea = Rect{{x, y + 30}, {w, h - 30}};
  m.Primary = primary;
  return m;
}

// Two monitors side by side, the right one primary.
const std::vector<Monitor> kPair = {monitor("DP-1", 0, 0, 1024, 768), monitor("HDMI-1", 1024, 0, 1920, 1080, true)};

TEST(Monitors, KeyNamesConnectorSizeAndPlace) {
  EXPECT_EQ(monitorKey(kPair[0]), "DP-1 1024x768+0+0");
  EXPECT_EQ(monitorKey(kPair[1]), "HDMI-1 1920x1080+1024+0");
  // Coordinates are rounded (-1280.4 to -1280, 12.6 to 13). An empty name leaves a leading space,
  // and a negative x is written as "+-1280".
  EXPECT_EQ(monitorKey(monitor("", -1280.4, 12.6, 1280, 800)), " 1280x800+-1280+13");
}

TEST(Monitors, AKeyFindsItsMonitorByKeyThenConnectorThenPlace) {
  struct Case {
    const char* key;
    const char* expected;  // nullptr: none
  };
  // A changed mode is still found by connector, and a renamed connector by its place "+1024+0". An
  // unknown place, an empty key or an unparsable key finds nothing.
  const Case cases[] = {
      {"DP-1 1024x768+0+0", "DP-1"},
      {"HDMI-1 1920x1080+1024+0", "HDMI-1"},
      {"DP-1 800x600+0+0", "DP-1"},         // same connector, new mode
      {"DP-2 1920x1080+1024+0", "HDMI-1"},  // renamed connector, same place
      {"DP-3 1920x1080+5000+0", nullptr},   // gone
      {"", nullptr},                        // never dropped anywhere
      {"garbage", nullptr},
      {" 1024x768+0+0", "DP-1"},  // a desktop that names no connector
  };
  for (const Case& c : cases) {
    const Monitor* m = findMonitor(kPair, c.key);
    if (!c.expected) {
      EXPECT_EQ(m, nullptr) << c.key;
    } else {
      ASSERT_NE(m, nullptr) << c.key;
      EXPECT_EQ(m->Name, c.expected) << c.key;
    }
  }
}

TEST(Monitors, HomeIsTheRememberedMonitorElseThePrimaryElseTheFirst) {
  EXPECT_EQ(homeMonitor(kPair, "DP-1 1024x768+0+0")->Name, "DP-1");
  EXPECT_EQ(homeMonitor(kPair, "VGA-9 640x480+0+0")->Name, "HDMI-1");
  EXPECT_EQ(homeMonitor(kPair, "")->Name, "HDMI-1");
  std::vector<Monitor> noPrimary = {monitor("A", 0, 0, 100, 100), monitor("B", 100, 0, 100, 100)};
  // With no primary monitor, the first one in the list is used.
  EXPECT_EQ(homeMonitor(noPrimary, "")->Name, "A");
  // An empty list has no home, whatever key is given.
  EXPECT_EQ(homeMonitor({}, "DP-1 1024x768+0+0"), nullptr);
}

TEST(Monitors, APointBelongsToTheMonitorHoldingItElseTheNearest) {
  EXPECT_EQ(monitorAt(kPair, {10, 10})->Name, "DP-1");
  EXPECT_EQ(monitorAt(kPair, {1500, 900})->Name, "HDMI-1");
  // Below the shorter left monitor, where no monitor is: the nearer edge wins.
  EXPECT_EQ(monitorAt(kPair, {1000, 1000})->Name, "HDMI-1");
  EXPECT_EQ(monitorAt(kPair, {-50, 300})->Name, "DP-1");
  EXPECT_EQ(monitorAt({}, {0, 0}), nullptr);
}

TEST(Monitors, OverlapIsTheSharedArea) {
  // The squares share the region 5..10 by 5..10, 25 in area; rectangles that only touch edges
  // share 0.
  EXPECT_DOUBLE_EQ(overlapArea(Rect{{0, 0}, {10, 10}}, Rect{{5, 5}, {10, 10}}), 25);
  EXPECT_DOUBLE_EQ(overlapArea(Rect{{0, 0}, {10, 10}}, Rect{{10, 0}, {10, 10}}), 0);
  EXPECT_DOUBLE_EQ(overlapArea(Rect{{0, 0}, {10, 10}}, Rect{{20, 20}, {1, 1}}), 0);
}

}  // namespace
}  // namespace tavi
