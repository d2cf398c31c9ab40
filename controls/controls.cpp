#include "controls/controls.h"

#include "behaviour/activity.h"
#include "behaviour/trails.h"
#include "broadcast/broadcast_panel.h"
#include "media/cards.h"
#include "pet/pet.h"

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
}

void toggle(AppState& s) {
  if (s.running) {
    pause(s);
    return;
  }
  if (s.pausedForSettings) {
    s.pausedForSettings = false;
    s.platform.orderOut(s.settingsWindow);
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
  // Some desktops end the process inside terminate; the fetcher thread must
  // be gone by then.
  stopMacBroadcast(s);
  s.quitting = true;
  s.platform.terminate();
}

void openSupport(AppState& s) { s.platform.openURL(s.build.SupportURL); }

}  // namespace tavi
