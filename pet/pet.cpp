/*
 * Keeps the cat's panel on its home monitor and the settings page up to date. `readBounds` takes
 * the work area of the remembered monitor, falling back to the main screen's visible frame or a
 * 1280 by 800 area, and `moveCatHome` remembers a newly entered monitor and reads the bounds
 * again. `drawCat` clips the position to those bounds before moving the panel, and sets the image
 * only when the frame index changes. `pushPageState` sends the state to a loaded page but skips a
 * hidden page whose kept part has not changed.
 */
#include "pet/pet.h"

#include "core/desktop_prefs.h"
#include "core/monitors.h"

namespace tavi {
namespace {

Bounds boundsOf(const Rect& r) { return Bounds{r.P.X, r.P.Y, r.S.W, r.S.H}; }

// Kept for the next start; a preference that cannot be written is simply
// not remembered.
void rememberCatMonitor(AppState& s, const std::string& key) {
  DesktopPrefs prefs = s.desktopPrefs;
  prefs.CatMonitor = key;
  setDesktopPrefs(s, std::move(prefs));
  // Saved from `s.desktopPrefs` as `setDesktopPrefs` left it; an empty path keeps the change for
  // this run only, and a failed save is ignored.
  if (!s.desktopPrefsPath.empty()) static_cast<void>(saveDesktopPrefs(s.desktopPrefsPath, s.desktopPrefs));
}

}  // namespace

void readBounds(AppState& s) {
  std::vector<Monitor> monitors = s.platform.monitors();
  if (const Monitor* home = homeMonitor(monitors, s.desktopPrefs.CatMonitor)) {
    s.pet.catMonitor = monitorKey(*home);
    s.pet.screenBounds = boundsOf(home->WorkArea);
    return;
  }
  // With no home monitor the key is cleared, so `moveCatHome` counts a move onto any monitor with
  // a non-empty key as a change.
  s.pet.catMonitor.clear();
  if (auto frame = s.platform.mainScreenVisibleFrame()) {
    s.pet.screenBounds = Bounds{frame->P.X, frame->P.Y, frame->S.W, frame->S.H};
  } else {
    s.pet.screenBounds = Bounds{0, 0, 1280, 800};
  }
}

PanelAndView makePet(AppState& s, ViewKind kind, int side) {
  double d = static_cast<double>(side);
  return s.platform.makePanel(kind, Rect{s.pet.petPos, Size{d, d}});
}

void drawCat(AppState& s, int i) {
  // An index outside the sprite range does nothing, and the panel does not move either.
  if (i < 0 || i >= static_cast<int>(kCatSprites)) return;
  double size = static_cast<double>(s.currentConfig.Size);
  auto [x, y] = s.pet.screenBounds.Clip(s.pet.petPos.X, s.pet.petPos.Y, size);
  s.pet.petPos = Point{x, y};
  s.platform.setFrame(s.pet.petPanel, Rect{s.pet.petPos, Size{size, size}});
  // After `redrawCat` the -1 matches no valid index, so the next draw sets the image again.
  if (i != s.pet.shownFrame) {
    s.platform.setImage(s.pet.petView, s.pet.catImages[static_cast<std::size_t>(i)]);
    s.pet.shownFrame = i;
  }
  // Out of the way of a full-screen window; shown again when it ends.
  if (!s.around.quietForFullScreen) s.platform.orderFrontRegardless(s.pet.petPanel);
}

void redrawCat(AppState& s) { s.pet.shownFrame = -1; }

void movePet(AppState& s, Point p) { s.pet.petPos = p; }

void setCatImage(AppState& s, std::size_t i, Ref image) { s.pet.catImages[i] = image; }

void setPetWindows(AppState& s, PanelAndView pet, PanelAndView toy) {
  s.pet.petPanel = pet.Panel;
  s.pet.petView = pet.View;
  s.pet.toyPanel = toy.Panel;
  s.pet.toyView = toy.View;
}

bool moveCatHome(AppState& s, Point p) {
  std::vector<Monitor> monitors = s.platform.monitors();
  const Monitor* m = monitorAt(monitors, p);
  if (!m) return false;
  std::string key = monitorKey(*m);
  // The same monitor returns false and leaves the preferences and bounds alone.
  if (key == s.pet.catMonitor) return false;
  rememberCatMonitor(s, key);
  readBounds(s);
  return true;
}

namespace {

std::string stateText(const AppState& s, bool withMode) {
  json::Writer w;
  w.beginObject();
  w.key("active").boolean(s.run.running);
  w.key("config");
  writeConfig(w, s.currentConfig);
  w.key("hotkey").boolean(s.shell.hotkeyRef != 0);
  if (withMode) w.key("mode").string(s.activity.mode);
  w.endObject();
  return w.take();
}

}  // namespace

std::string stateJSON(const AppState& s) { return stateText(s, true); }

void syncUI(AppState& s) {
  s.platform.setStatusTitle(s.run.running ? kStatusRunning : kStatusPaused);
  pushPageState(s);
}

void pushPageState(AppState& s) {
  if (!s.page.webView || !s.page.settingsPageLoaded) return;
  // What a hidden page keeps for its next showing: all but the activity of
  // the moment, which changes every few seconds and is sent with the showing.
  std::string kept = stateText(s, false);
  // A visible page is sent the state on every call, because it also needs the mode, which the
  // comparison leaves out.
  if (kept == s.pet.pagePushed && !s.platform.isVisible(s.page.settingsWindow)) return;
  s.pet.pagePushed = std::move(kept);
  s.platform.evaluateJavaScript(s.page.webView, "window.nativeState && window.nativeState(" + stateJSON(s) + ")");
}

// No `stateText` output is empty, so the next `pushPageState` always sends.
void forgetPushedState(AppState& s) { s.pet.pagePushed.clear(); }

}  // namespace tavi
