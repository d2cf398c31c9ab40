#include "core/tick_timer.h"

#include <algorithm>
#include <cmath>

namespace tavi {
namespace {

void startTimer(AppState& s, double interval) {
  if (s.tickTimer && s.tickInterval == interval) return;
  if (s.tickTimer) {
    s.platform.invalidateTimer(s.tickTimer);
    s.platform.release(s.tickTimer);
  }
  s.tickTimer = s.platform.startRepeatingTimer(interval);
  s.tickInterval = interval;
}

void stopTimer(AppState& s) {
  if (!s.tickTimer) return;
  s.platform.invalidateTimer(s.tickTimer);
  s.platform.release(s.tickTimer);
  s.tickTimer = 0;
  s.tickInterval = 0;
}

}  // namespace

void wakeTick(AppState& s) {
  if (s.tickTimer && s.tickInterval == kFrameInterval) return;
  s.lastTick = s.platform.now();
  startTimer(s, kFrameInterval);
}

void letTickSleep(AppState& s) { s.tickMaySleep = true; }

void wakeTickAt(AppState& s, double when) {
  s.tickWakeAt = std::min(s.tickWakeAt, when);
  // A timer at the frame rate sees the time come anyway; a sleeping or slow
  // one is set for it.
  if (s.tickTimer && s.tickInterval == kFrameInterval) return;
  if (!s.tickTimer) s.lastTick = s.platform.now();
  double in = std::max(kFrameInterval, s.tickWakeAt - s.platform.now());
  // A timer already due sooner stays as it is.
  if (s.tickTimer && s.tickInterval <= in) return;
  startTimer(s, in);
}

void restTick(AppState& s, bool busy) {
  if (s.running) s.tickMaySleep = false;
  // Hidden for a full-screen window, or behind a locked screen, the cat is
  // as still as when paused.
  bool still = s.quietForFullScreen || s.sessionPaused || (s.tickMaySleep && !s.running);
  if (busy || s.quitting || !s.tickTimer || !still || s.dragging) return;
  double now = s.platform.now();
  if (!std::isfinite(s.tickWakeAt)) {
    stopTimer(s);
  } else if (s.tickWakeAt > now) {
    startTimer(s, std::max(kFrameInterval, s.tickWakeAt - now));
  }
}

}  // namespace tavi
