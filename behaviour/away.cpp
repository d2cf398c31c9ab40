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
  s.around.userAway = true;
  // Sleeps until the user is back, however long that is.
  s.activity.mode = "sleep";
  s.activity.modeElapsed = 0;
  s.activity.modeLength = kNever;
  s.activity.anchor = s.pet.petPos;
  if (s.activity.currentSound) s.platform.stop(s.activity.currentSound);
  s.platform.orderOut(s.pet.toyPanel);
  clearTrails(s);
  syncUI(s);
}

void greet(AppState& s) {
  s.around.userAway = false;
  s.activity.mode = "stretch";
  s.activity.lastMode = "stretch";
  s.activity.modeElapsed = 0;
  s.activity.modeLength = kGreetingLength;
  s.activity.anchor = s.pet.petPos;
  // A short rest after the greeting, the shortest the user allows.
  s.activity.nextActivityAt = s.activity.clock + s.activity.modeLength + static_cast<double>(s.currentConfig.Min);
  playSound(s, "meow");
  syncUI(s);
}

}  // namespace

void tickAway(AppState& s) {
  // Paused, resumed or asked for another activity meanwhile: the user is
  // evidently there.
  if (s.around.userAway && s.activity.mode != "sleep") s.around.userAway = false;
  if (!s.desktopPrefs.SleepWhenAway) {
    if (s.around.userAway) greet(s);
    // Switched on again later, the first look is at once.
    s.around.awayCheckAt = 0;
    return;
  }
  double now = s.platform.now();
  if (now < s.around.awayCheckAt) return;
  auto idle = s.platform.idleSeconds();
  if (!idle) {
    s.around.awayCheckAt = kNever;
    return;
  }
  double limit = awaySeconds(s.desktopPrefs);
  if (*idle >= limit) {
    if (!s.around.userAway) fallAsleep(s);
    s.around.awayCheckAt = now + kAwayLook;
    return;
  }
  if (s.around.userAway) greet(s);
  // Nobody can be away before the rest of the limit has passed.
  s.around.awayCheckAt = now + (limit - *idle);
}

void updateSession(AppState& s) {
  bool paused = !s.platform.sessionActive();
  if (paused == s.around.sessionPaused) return;
  s.around.sessionPaused = paused;
  if (paused) {
    if (s.activity.currentSound) s.platform.stop(s.activity.currentSound);
    return;
  }
  // The time behind the lock is not running time.
  markTick(s, s.platform.now());
  wakeTick(s);
}

}  // namespace tavi
