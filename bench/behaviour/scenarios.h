// The ticks worth measuring, set up the same way for the benchmark and for
// the instruction-count driver.
#pragma once

#include <string>
#include <string_view>

#include "behaviour/activity.h"
#include "behaviour/quiet_platform.h"
#include "behaviour/tick.h"

namespace tavi::bench {

// Puts `app` in the steady state of `scenario`; false when the name is
// unknown. Activities are stretched so that they do not end while measured.
template <class App>
bool setUpScenario(App& app, std::string_view scenario) {
  auto playing = [&](std::string key) {
    app.s.activity.clock = 10;  // so footprints are laid from the first tick
    startMode(app.s, key);
    app.s.activity.modeLength = 1e9;
  };
  if (scenario == "roam" || scenario == "footprints" || scenario == "yarn" || scenario == "butterfly") {
    playing(std::string(scenario));
  } else if (scenario == "mouse") {
    app.platform.mouse = Point{100, 700};
    playing("mouse");
  } else if (scenario == "idle") {
    app.s.activity.mode = "idle";
    app.s.activity.nextActivityAt = 1e9;
  } else if (scenario == "paused") {
    app.s.run.running = false;
  } else {
    return false;
  }
  return true;
}

// One tick 0.04 s after the last.
template <class App>
void tickOnce(App& app) {
  app.platform.time += 0.04;
  tick(app.s);
}

}  // namespace tavi::bench
