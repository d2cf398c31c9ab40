#include "controls/controls.h"

#include "behaviour/activity.h"
#include "behaviour/trails.h"
#include "broadcast/broadcast_panel.h"
#include "core/tick_timer.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "studio/pixel_saves.h"

namespace tavi {

void pause(AppState& s) {
  s.running = false;
  s.mode = "idle";
  s.modeElapsed = 0;
  s.platform.orderOut(s.toyPanel);
  if (s.currentSound) s.platform.stop(s.currentSound);
  clearTrails(s);
  if (s.petPanel) drawCat(s, 4);
  syncUI(s);
  letTickSleep(s);
}

void toggle(AppState& s) {
  if (s.running) {
    pause(s);
    return;
  }
  if (s.pausedForSettings) {
    s.pausedForSettings = false;
    s.platform.orderOut(s.settingsWindow);
    s.settingsHiddenAt = s.platform.now();
  }
  s.running = true;
  startMode(s, nextKey(s.random, "", s.currentConfig));
  syncUI(s);
}

void quit(AppState& s) {
  closeMacBroadcast(s);
  pause(s);
  closeMedia(s);
  if (s.tickTimer) s.platform.invalidateTimer(s.tickTimer);
  // A save in flight is finished first: the user's work is not cut short.
  finishStudioSaves(s);
  // Some desktops end the process inside terminate; the fetcher thread must
  // be gone by then.
  stopMacBroadcast(s);
  s.quitting = true;
  s.platform.terminate();
}

void openSupport(AppState& s) { s.platform.openURL(s.build.SupportURL); }

}  // namespace tavi
