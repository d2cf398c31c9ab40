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
  s.run.running = false;
  interruptActivity(s);
  s.platform.orderOut(s.pet.toyPanel);
  if (s.activity.currentSound) s.platform.stop(s.activity.currentSound);
  clearTrails(s);
  if (s.pet.petPanel) drawCat(s, kRestingSprite);
  syncUI(s);
  letTickSleep(s);
}

void toggle(AppState& s) {
  if (s.run.running) {
    pause(s);
    return;
  }
  if (s.run.pausedForSettings) hideSettingsWindow(s);
  resume(s, nextKey(s.random, "", s.currentConfig));
}

void resume(AppState& s, const std::string& key) {
  s.run.running = true;
  startMode(s, key);
  syncUI(s);
}

void pauseForSettings(AppState& s) {
  pause(s);
  s.run.pausedForSettings = true;
}

void hideSettingsWindow(AppState& s) {
  s.run.pausedForSettings = false;
  s.platform.orderOut(s.page.settingsWindow);
  s.run.settingsHiddenAt = s.platform.now();
}

void settingsWindowMade(AppState& s) { s.run.settingsHiddenAt = s.platform.now(); }

void quit(AppState& s) {
  closeMacBroadcast(s);
  pause(s);
  closeMedia(s);
  if (s.tick.tickTimer) s.platform.invalidateTimer(s.tick.tickTimer);
  // A save in flight is finished first: the user's work is not cut short.
  finishStudioSaves(s);
  // Some desktops end the process inside terminate; the fetcher thread must
  // be gone by then.
  stopMacBroadcast(s);
  s.run.quitting = true;
  s.platform.terminate();
}

void openSupport(AppState& s) { s.platform.openURL(s.build.SupportURL); }

}  // namespace tavi
