// The desktop around the cat changing under it: monitors added, removed or
// rearranged, the cat dropped on another monitor, a window going full screen.
#pragma once

#include "core/state.h"

namespace tavi {

// Reads the cat's monitor and the full-screen state again; the desktop
// calls this whenever either may have changed.
void desktopChanged(AppState& s);
// Brings what belongs to the cat (props, footprints, cards, the broadcast
// panel) from the area `before` to the cat's visible area now.
void followCatMonitor(AppState& s, const Bounds& before);
// While the settings window shown at start is up, and until the user moves
// the cat, the cat stays beside the window, on its monitor, not under it.
void keepClearOfSettings(AppState& s);
// A press on the cat: what the pet does with it, then the cat's things
// follow when it was dropped on another monitor.
void catPressed(AppState& s, int clickCount);

}  // namespace tavi
