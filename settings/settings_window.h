// The settings window: made once, shown and hidden, never closed; and the
// rule for what its web views may navigate to.
#pragma once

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
// the window has been hidden this long and the page holds nothing unsaved;
// showing the window loads it again, on the tab the user left.
inline constexpr double kSettingsReleaseDelay = 60;

// The page has loaded (it said "ready"): it knows nothing yet.
void pageLoaded(AppState& s);
// What the page says of itself: whether it holds unsaved edits (settings
// form or studio) and the tab it shows.
void notePageState(AppState& s, bool unsaved, const std::string& tab);
// Releases the page when it is due; every tick.
void tickSettingsPage(AppState& s);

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
