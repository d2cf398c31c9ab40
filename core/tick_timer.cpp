#include "core/tick_timer.h"

#include <algorithm>
#include <cmath>

namespace tavi {
namespace {

void startTimer(AppState& s, double interval) {
  if (s.tick.tickTimer && s.tick.tickInterval == interval) return;
  if (s.tick.tickTimer) {
    s.platform.invalidateTimer(s.tick.tickTimer);
    s.platform.release(s.tick.tickTimer);
  }
  s.tick.tickTimer = s.platform.startRepeatingTimer(interval);
  s.tick.tickInterval = interval;
}

void stopTimer(AppState& s) {
  if (!s.tick.tickTimer) return;
  s.platform.invalidateTimer(s.tick.tickTimer);
  s.platform.release(s.tick.tickTimer);
  s.tick.tickTimer = 0;
  s.tick.tickInterval = 0;
}

}  // namespace

void wakeTick(AppState& s) {
  if (s.tick.tickTimer && s.tick.tickInterval == kFrameInterval) return;
  s.tick.lastTick = s.platform.now();
  startTimer(s, kFrameInterval);
}

void letTickSleep(AppState& s) { s.tick.tickMaySleep = true; }

void wakeTickAt(AppState& s, double when) {
  s.tick.tickWakeAt = std::min(s.tick.tickWakeAt, when);
  // A timer at the frame rate sees the time come anyway; a sleeping or slow
  // one is set for it.
  if (s.tick.tickTimer && s.tick.tickInterval == kFrameInterval) return;
  if (!s.tick.tickTimer) s.tick.lastTick = s.platform.now();
  double in = std::max(kFrameInterval, s.tick.tickWakeAt - s.platform.now());
  // A timer already due sooner stays as it is.
  if (s.tick.tickTimer && s.tick.tickInterval <= in) return;
  startTimer(s, in);
}

void markTick(AppState& s, double now) { s.tick.lastTick = now; }

void noteTickRunning(AppState& s) {
  if (s.run.running) s.tick.tickMaySleep = false;
}

void setTickLook(AppState& s, double when) { s.tick.tickWakeAt = when; }

void restTick(AppState& s, bool busy) {
  noteTickRunning(s);
  // Hidden for a full-screen window, or behind a locked screen, the cat is
  // as still as when paused.
  bool still = s.around.quietForFullScreen || s.around.sessionPaused || (s.tick.tickMaySleep && !s.run.running);
  if (busy || s.run.quitting || !s.tick.tickTimer || !still || s.shell.dragging) return;
  double now = s.platform.now();
  if (!std::isfinite(s.tick.tickWakeAt)) {
    stopTimer(s);
  } else if (s.tick.tickWakeAt > now) {
    startTimer(s, std::max(kFrameInterval, s.tick.tickWakeAt - now));
  }
}

}  // namespace tavi
