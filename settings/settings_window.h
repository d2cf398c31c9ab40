// The settings window: made once, shown and hidden, never closed; and the
// rule for what its web views may navigate to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tavi {

void createSettings(AppState& s);
// Pauses the pet and brings the window to the front.
void showSettings(AppState& s);
// Hides the page's window with the pet left as it is.
void hideSettings(AppState& s);
// The close button: the settings window is hidden, other windows close.
bool windowShouldClose(AppState& s, Ref window);

// The page is released (its web view and the processes behind it go) once
// the window has been hidden this long. Before that the page is asked for
// its state (tab, scroll, unsaved edits, the studio with its history), which
// the next page loaded takes up, so it comes back as it was; only a page
// that does not answer within kPageHandOffWait and holds unsaved edits is
// kept. Showing the window loads the page again. Soon: a hidden page's
// processes cost the roaming cat more than oneko costs, and starting them
// again is quick (the window shows at once and the page comes back as it
// was).
inline constexpr double kSettingsReleaseDelay = 3;
inline constexpr double kPageHandOffWait = 5;
// The largest state a page may hand over; the page trims the oldest undo
// steps to stay within it.
inline constexpr std::size_t kMaxPageSnapshot = 16u * 1024 * 1024;

// The page has loaded (it said "ready"): it knows nothing yet.
void pageLoaded(AppState& s);
// What the page says of itself: whether it holds unsaved edits (settings
// form or studio) and the tab it shows.
void notePageState(AppState& s, bool unsaved, const std::string& tab);
// Releases the page when it is due; every tick.
void tickSettingsPage(AppState& s);
// The page handed over its state ("pageSnapshot"): kept for the next page,
// and the page released if that is what was waiting for it.
void notePageSnapshot(AppState& s, std::string snapshot);
// The next page asks for what the previous one left (with "pixelReady",
// after the studio's stored work): handed over once.
void restorePage(AppState& s);
// The page went without being released (its process ended): the next
// showing loads it again. A window shown then is hidden, as if closed.
void settingsPageGone(AppState& s);

struct NavigationDecision {
  NavigationPolicy policy = NavigationPolicy::Cancel;
  bool openSupport = false;
};

// Only local pages load. An https link to the support chat's host opens the
// fixed support link instead (never the URL that was clicked).
NavigationDecision navigationPolicy(const NavigationRequest& request, std::string_view supportHost);
// The host of an absolute URL, "" when it has none.
std::string urlHost(std::string_view url);
// Applies the policy, opening the support link where it says so.
NavigationPolicy decideNavigation(AppState& s, const NavigationRequest& request);

}  // namespace tavi
