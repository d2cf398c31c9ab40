/*
 * Builds the status menu and keeps the status title and the page in step with the pet through
 * syncUI, which pushes stateJSON. Pause, toggle and quit change s.running and the pet's mode, then
 * call syncUI. Quit closes things in a fixed order before the platform terminates.
 */
#include "shell/controls.h"

#include "behaviour/activity.h"
#include "behaviour/tick.h"
#include "behaviour/trails.h"
#include "broadcast/broadcast_panel.h"
#include "media/cards.h"
#include "settings/settings_window.h"
#include "shell/pet.h"
#include "studio/pixel_saves.h"

namespace tavi {

void buildMenus(AppState& s) {
  std::vector<MenuEntry> entries = {
      {"تنظیمات / Settings", MenuAction::ShowSettings, ",", false},
      {"توقف یا ادامه / Pause or resume", MenuAction::Toggle, "p", false},
      {"بستن عکس و یادداشت / Close media", MenuAction::CloseMedia, "", false},
      {"پشتیبانی / Telegram support", MenuAction::Support, "", false},
      {"", MenuAction::ShowSettings, "", true},
      {"خروج از TaVi / Quit TaVi", MenuAction::Quit, "q", false},
  };
  s.platform.buildMenus("TaVi", entries, kStatusPaused);
}

std::string stateJSON(const AppState& s) {
  json::Writer w;
  w.beginObject();
  w.key("active").boolean(s.running);
  w.key("config");
  writeConfig(w, s.currentConfig);
  w.key("hotkey").boolean(s.hotkeyRef != 0);
  w.key("mode").string(s.mode);
  w.endObject();
  return w.take();
}

void syncUI(AppState& s) {
  // The title shows the running or paused mark.
  s.platform.setStatusTitle(s.running ? kStatusRunning : kStatusPaused);
  pushPageState(s, stateJSON(s));
}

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
  // Resuming from a pause made for the settings first hides the settings window.
  if (s.pausedForSettings) hideSettings(s);
  s.running = true;
  // A new mode is picked from the configuration, with an empty previous key.
  startMode(s, nextKey(s.random, "", s.currentConfig));
  syncUI(s);
}

void quit(AppState& s) {
  closeMacBroadcast(s);
  pause(s);
  closeMedia(s);
  // With the timer invalidated, no tick runs during the rest of the shutdown.
  if (s.tickTimer) s.platform.invalidateTimer(s.tickTimer);
  // A save in flight is finished first: the user's work is not cut short.
  finishStudioSaves(s);
  // Some desktops end the process inside terminate; the fetcher thread must
  // be gone by then.
  stopMacBroadcast(s);
  // Set just before terminate, after every step above has run.
  s.quitting = true;
  s.platform.terminate();
}

void openSupport(AppState& s) { s.platform.openURL(s.build.SupportURL); }

void installHotkey(AppState& s) { s.hotkeyRef = s.platform.installHotkey(); }

}  // namespace tavi
