#include "behaviour/away.h"

#include <limits>

#include "behaviour/sound.h"
#include "behaviour/trails.h"
#include "core/tick_timer.h"
#include "pet/pet.h"

namespace tavi {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// How often the idle time is asked for while the user is away.
constexpr double kAwayLook = 1;
constexpr double kGreetingLength = 3;

void fallAsleep(AppState& s) {
  s.userAway = true;
  // Sleeps until the user is back, however long that is.
  s.mode = "sleep";
  s.modeElapsed = 0;
  s.modeLength = kNever;
  s.anchor = s.petPos;
  if (s.currentSound) s.platform.stop(s.currentSound);
  s.platform.orderOut(s.toyPanel);
  clearTrails(s);
  syncUI(s);
}

void greet(AppState& s) {
  s.userAway = false;
  s.mode = "stretch";
  s.lastMode = "stretch";
  s.modeElapsed = 0;
  s.modeLength = kGreetingLength;
  s.anchor = s.petPos;
  // A short rest after the greeting, the shortest the user allows.
  s.nextActivityAt = s.clock + s.modeLength + static_cast<double>(s.currentConfig.Min);
  playSound(s, "meow");
  syncUI(s);
}

}  // namespace

void tickAway(AppState& s) {
  // Paused, resumed or asked for another activity meanwhile: the user is
  // evidently there.
  if (s.userAway && s.mode != "sleep") s.userAway = false;
  if (!s.desktopPrefs.SleepWhenAway) {
    if (s.userAway) greet(s);
    // Switched on again later, the first look is at once.
    s.awayCheckAt = 0;
    return;
  }
  double now = s.platform.now();
  if (now < s.awayCheckAt) return;
  auto idle = s.platform.idleSeconds();
  if (!idle) {
    s.awayCheckAt = kNever;
    return;
  }
  double limit = awaySeconds(s.desktopPrefs);
  if (*idle >= limit) {
    if (!s.userAway) fallAsleep(s);
    s.awayCheckAt = now + kAwayLook;
    return;
  }
  if (s.userAway) greet(s);
  // Nobody can be away before the rest of the limit has passed.
  s.awayCheckAt = now + (limit - *idle);
}

void updateSession(AppState& s) {
  bool paused = !s.platform.sessionActive();
  if (paused == s.sessionPaused) return;
  s.sessionPaused = paused;
  if (paused) {
    if (s.currentSound) s.platform.stop(s.currentSound);
    return;
  }
  // The time behind the lock is not running time.
  s.lastTick = s.platform.now();
  wakeTick(s);
}

}  // namespace tavi
