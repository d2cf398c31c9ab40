#include "pet/pet.h"

#include "core/desktop_prefs.h"
#include "core/monitors.h"

namespace tavi {
namespace {

Bounds boundsOf(const Rect& r) { return Bounds{r.P.X, r.P.Y, r.S.W, r.S.H}; }

// Kept for the next start; a preference that cannot be written is simply
// not remembered.
void rememberCatMonitor(AppState& s, const std::string& key) {
  s.desktopPrefs.CatMonitor = key;
  if (!s.desktopPrefsPath.empty()) static_cast<void>(saveDesktopPrefs(s.desktopPrefsPath, s.desktopPrefs));
}

}  // namespace

void readBounds(AppState& s) {
  std::vector<Monitor> monitors = s.platform.monitors();
  if (const Monitor* home = homeMonitor(monitors, s.desktopPrefs.CatMonitor)) {
    s.catMonitor = monitorKey(*home);
    s.screenBounds = boundsOf(home->WorkArea);
    return;
  }
  s.catMonitor.clear();
  if (auto frame = s.platform.mainScreenVisibleFrame()) {
    s.screenBounds = Bounds{frame->P.X, frame->P.Y, frame->S.W, frame->S.H};
  } else {
    s.screenBounds = Bounds{0, 0, 1280, 800};
  }
}

PanelAndView makePet(AppState& s, ViewKind kind, int side) {
  double d = static_cast<double>(side);
  return s.platform.makePanel(kind, Rect{s.petPos, Size{d, d}});
}

void drawCat(AppState& s, int i) {
  if (i < 0 || i > 19) return;
  double size = static_cast<double>(s.currentConfig.Size);
  auto [x, y] = s.screenBounds.Clip(s.petPos.X, s.petPos.Y, size);
  s.petPos = Point{x, y};
  s.platform.setFrame(s.petPanel, Rect{s.petPos, Size{size, size}});
  if (i != s.shownFrame) {
    s.platform.setImage(s.petView, s.catImages[static_cast<std::size_t>(i)]);
    s.shownFrame = i;
  }
  // Out of the way of a full-screen window; shown again when it ends.
  if (!s.quietForFullScreen) s.platform.orderFrontRegardless(s.petPanel);
}

bool moveCatHome(AppState& s, Point p) {
  std::vector<Monitor> monitors = s.platform.monitors();
  const Monitor* m = monitorAt(monitors, p);
  if (!m) return false;
  std::string key = monitorKey(*m);
  if (key == s.catMonitor) return false;
  rememberCatMonitor(s, key);
  readBounds(s);
  return true;
}

namespace {

std::string stateText(const AppState& s, bool withMode) {
  json::Writer w;
  w.beginObject();
  w.key("active").boolean(s.running);
  w.key("config");
  writeConfig(w, s.currentConfig);
  w.key("hotkey").boolean(s.hotkeyRef != 0);
  if (withMode) w.key("mode").string(s.mode);
  w.endObject();
  return w.take();
}

}  // namespace

std::string stateJSON(const AppState& s) { return stateText(s, true); }

void syncUI(AppState& s) {
  s.platform.setStatusTitle(s.running ? kStatusRunning : kStatusPaused);
  pushPageState(s);
}

void pushPageState(AppState& s) {
  if (!s.webView || !s.settingsPageLoaded) return;
  // What a hidden page keeps for its next showing: all but the activity of
  // the moment, which changes every few seconds and is sent with the showing.
  std::string kept = stateText(s, false);
  if (kept == s.pagePushed && !s.platform.isVisible(s.settingsWindow)) return;
  s.pagePushed = std::move(kept);
  s.platform.evaluateJavaScript(s.webView, "window.nativeState && window.nativeState(" + stateJSON(s) + ")");
}

}  // namespace tavi
