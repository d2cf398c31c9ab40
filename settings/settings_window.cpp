/*
 * Creates the settings window with its web view, then manages the page's life through the fields
 * in s.page. Showing reloads a page that was released. Hiding sets a tick for when the release
 * delay ends. tickSettingsPage then asks the page for a hand-off and waits. Either
 * notePageSnapshot or the end of that wait releases the page, and restorePage gives the stored
 * snapshot to the next page once. pageHandOffAskedAt is -1 when no hand-off is pending. urlHost
 * and navigationPolicy decide what the web view may load.
 */
#include "settings/settings_window.h"

#include <algorithm>
#include <limits>

#include "controls/controls.h"
#include "core/files.h"
#include "core/json.h"
#include "core/tick_timer.h"
#include "pet/pet.h"
#include "studio/pixel_saves.h"

namespace tavi {

void createSettings(AppState& s) {
  SettingsWindowOptions options;
  options.Title = "TaVi \u2014 kestrovani";
  options.ContentSize = Size{1100, 820};
  options.MinSize = Size{750, 600};
  options.PagePath = joinPath(s.resourcesDir, "index.html");
  options.ReadAccessPath = s.resourcesDir;
  options.HandlerName = "tavi";
  WindowAndWebView w = s.platform.createSettingsWindow(options);
  s.page.settingsWindow = w.Window;
  s.page.webView = w.WebView;
  // A page counts as loaded only when a web view was made; without one, reloadPage never loads
  // anything.
  s.page.settingsPageLoaded = w.WebView != 0;
  settingsWindowMade(s);
}

namespace {

// Only a plain tab name goes back into the page's address.
bool plainTabName(const std::string& tab) {
  // Accepts 1 to 32 letters, digits, '-' or '_': "colors" gives "#tab=colors", while "a b" or
  // "x#y" loads the page with no fragment.
  if (tab.empty() || tab.size() > 32) return false;
  for (char c : tab) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  }
  return true;
}

void reloadPage(AppState& s) {
  // Loads only a released page: a page still loaded is kept as it is, unsaved edits included.
  if (s.page.settingsPageLoaded || !s.page.webView) return;
  s.platform.loadSettingsPage(s.page.settingsWindow, plainTabName(s.page.pageTab) ? "#tab=" + s.page.pageTab : "");
  s.page.settingsPageLoaded = true;
  // A freshly loaded page holds no edits, and what was pushed to the old page no longer applies to
  // it.
  s.page.pageUnsaved = false;
  forgetPushedState(s);
}

void releasePage(AppState& s) {
  s.platform.unloadSettingsPage(s.page.settingsWindow);
  s.page.settingsPageLoaded = false;
  forgetPushedState(s);
  // Marks no hand-off as pending, so the next hiding asks the page again.
  s.page.pageHandOffAskedAt = -1;
}

}  // namespace

void showSettings(AppState& s) {
  // A hand-over asked for and not yet answered is no longer wanted: the
  // page stays, and whatever it sends is stale.
  s.page.pageHandOffAskedAt = -1;
  s.platform.setSettingsLanguage(s.currentConfig.Language);
  reloadPage(s);
  pauseForSettings(s);
  s.platform.makeKeyAndOrderFront(s.page.settingsWindow);
  s.platform.activate();
  syncUI(s);
}

void hideSettings(AppState& s) {
  hideSettingsWindow(s);
  // Example: hidden at 100 s, the tick wakes at 103 s so tickSettingsPage can start the release
  // even while the pet sleeps.
  wakeTickAt(s, s.run.settingsHiddenAt + kSettingsReleaseDelay);
  // The state that goes with the hiding is sent in any case.
  forgetPushedState(s);
}

void pageLoaded(AppState& s) { forgetPushedState(s); }

void notePageState(AppState& s, bool unsaved, const std::string& tab) {
  // Only a change from unsaved to saved counts: a page kept for its edits may now go, so the tick
  // wakes at the due time, or now if that has passed.
  bool cleaned = s.page.pageUnsaved && !unsaved;
  s.page.pageUnsaved = unsaved;
  if (!tab.empty()) s.page.pageTab = tab;
  if (cleaned) wakeTickAt(s, std::max(s.run.settingsHiddenAt + kSettingsReleaseDelay, s.platform.now()));
}

void tickSettingsPage(AppState& s) {
  // Infinity means no wake is wanted; only the branches still waiting on a time set a finite one.
  setTickLook(s, std::numeric_limits<double>::infinity());
  if (!s.page.settingsPageLoaded || !s.page.webView || studioSavesPending(s)) return;
  if (s.platform.isVisible(s.page.settingsWindow)) return;
  double now = s.platform.now();
  double due = s.run.settingsHiddenAt + kSettingsReleaseDelay;
  // Example: hidden at 100, now 101.5, due 103: the tick looks again at 103.
  if (now < due) {
    setTickLook(s, due);
    return;
  }
  // The first tick past the due time asks for the hand-off and waits kPageHandOffWait for it.
  if (s.page.pageHandOffAskedAt < 0) {
    // The page answers with "pageSnapshot", which releases it.
    s.page.pageHandOffAskedAt = now;
    s.platform.evaluateJavaScript(s.page.webView, "window.pageHandOff&&window.pageHandOff()");
    setTickLook(s, now + kPageHandOffWait);
    return;
  }
  // Example: asked at 103, the page has until 108 to answer.
  if (now < s.page.pageHandOffAskedAt + kPageHandOffWait) {
    setTickLook(s, s.page.pageHandOffAskedAt + kPageHandOffWait);
    return;
  }
  // No answer: a page whose edits live only in it is kept.
  if (s.page.pageUnsaved) return;
  releasePage(s);
}

void notePageSnapshot(AppState& s, std::string snapshot) {
  // Only an answer to the asking counts: a page shown again keeps its state.
  if (s.page.pageHandOffAskedAt < 0 || !s.page.settingsPageLoaded || s.platform.isVisible(s.page.settingsWindow))
    return;
  // An oversized snapshot is ignored, and the page's release is left to the tick.
  if (snapshot.size() > kMaxPageSnapshot) return;
  s.page.pageSnapshot = std::move(snapshot);
  // With a studio save pending, the snapshot is kept but the release waits for tickSettingsPage,
  // which skips while saves are pending.
  if (studioSavesPending(s)) return;
  releasePage(s);
}

void restorePage(AppState& s) {
  if (s.page.pageSnapshot.empty()) return;
  json::Writer w;
  // Writing the snapshot as a JSON string puts it into the script as one string literal.
  w.string(s.page.pageSnapshot);
  // Swapping with an empty string frees the buffer, which can reach 16 MB, and makes the hand-over
  // happen once.
  std::string().swap(s.page.pageSnapshot);
  s.platform.evaluateJavaScript(s.page.webView, "window.pageRestore&&window.pageRestore(" + w.take() + ")");
}

void settingsPageGone(AppState& s) {
  // A second notice for the same page does nothing.
  if (!s.page.settingsPageLoaded) return;
  s.page.settingsPageLoaded = false;
  s.page.pageUnsaved = false;
  forgetPushedState(s);
  s.page.pageHandOffAskedAt = -1;
  // When the pet was paused for the settings, the lost page is treated like a close: the window is
  // hidden.
  if (s.run.pausedForSettings) {
    hideSettings(s);
    syncUI(s);
  }
}

bool windowShouldClose(AppState& s, Ref window) {
  // Any other window closes normally; the settings window is hidden and kept.
  if (window == 0 || window != s.page.settingsWindow) return true;
  hideSettings(s);
  syncUI(s);
  return false;
}

std::string urlHost(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Everything up to the last '@' is user info and is dropped.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return std::string(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
  }
  if (auto port = authority.find(':'); port != std::string_view::npos) authority = authority.substr(0, port);
  return std::string(authority);
}

NavigationDecision navigationPolicy(const NavigationRequest& request, std::string_view supportHost) {
  if (request.Scheme == "file" || request.Scheme == "about") return {NavigationPolicy::Allow, false};
  // Needs https and an exact host match. An empty support host never matches, and every other URL
  // is cancelled without opening anything.
  bool support = request.Scheme == "https" && !supportHost.empty() && request.Host == supportHost;
  return {NavigationPolicy::Cancel, support};
}

NavigationPolicy decideNavigation(AppState& s, const NavigationRequest& request) {
  NavigationDecision d = navigationPolicy(request, urlHost(s.build.SupportURL));
  if (d.openSupport) openSupport(s);
  return d.policy;
}

}  // namespace tavi
