/*
 * Moves the given preferences into the state, replacing the old ones whole.
 */
#include "core/state.h"

namespace tavi {

void setDesktopPrefs(AppState& s, DesktopPrefs prefs) { s.desktopPrefs = std::move(prefs); }

}  // namespace tavi
