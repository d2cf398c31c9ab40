// Driving the pet tick by tick and comparing what it drew, whole runs at once.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "behaviour/activity.h"
#include "support/test_app.h"

namespace tavi::testing {

// What one tick left on screen.
struct Frame {
  int Sprite = -1;
  double X = 0;
  double Y = 0;
  bool operator==(const Frame&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << "{" << f.Sprite << " @ " << f.X << "," << f.Y << "}";
}

// Sprites of a run written as (sprite, ticks) pairs: {{13, 14}, {6, 85}}.
inline std::vector<int> runs(std::initializer_list<std::pair<int, int>> spans) {
  std::vector<int> out;
  for (auto [sprite, count] : spans) out.insert(out.end(), static_cast<std::size_t>(count), sprite);
  return out;
}

// Positions compare within a nanopoint: they are sums of float steps.
inline void expectFrames(const std::vector<Frame>& actual, const std::vector<Frame>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const Frame& a = actual[i];
    const Frame& e = expected[i];
    if (a.Sprite != e.Sprite || std::abs(a.X - e.X) > 1e-9 || std::abs(a.Y - e.Y) > 1e-9) {
      ADD_FAILURE() << "tick " << i + 1 << ": drew " << a << ", expected " << e;
      return;
    }
  }
}

inline std::vector<int> spritesOf(const std::vector<Frame>& frames) {
  std::vector<int> out;
  for (const Frame& f : frames) out.push_back(f.Sprite);
  return out;
}

// A started program (paused, settings shown, 1280 x 800 screen, cat of 48)
// that the test sets running itself.
class PetTest : public ::testing::Test {
 protected:
  PetTest() {
    app.start();
    s.run.running = true;
  }

  // Fires `n` timer ticks `dt` apart and records the pet after each.
  std::vector<Frame> run(int n, double dt = 0.04) {
    std::vector<Frame> frames;
    for (int i = 0; i < n; ++i) {
      p.fireTimer(dt);
      frames.push_back(Frame{s.pet.shownFrame, s.pet.petPos.X, s.pet.petPos.Y});
    }
    return frames;
  }

  // Starts `key` with the cat standing at (x, y).
  void startAt(const std::string& key, double x, double y) {
    s.pet.petPos = Point{x, y};
    startMode(s, key);
  }

  void enableOnly(std::initializer_list<const char*> keys) {
    Config c = s.currentConfig;
    c.Enabled.emplace();
    for (const char* k : keys) (*c.Enabled)[k] = true;
    s.currentConfig = c;
  }

  TestApp app;
  AppState& s = app.state;
  HeadlessPlatform& p = app.platform;
};

}  // namespace tavi::testing
