// Out of the way while the user watches, plays or presents full screen: the
// cat and everything it shows (toy, props, footprints, cards, the broadcast
// panel) hide and no sound plays while the active window is full screen on
// the cat's monitor; the frame tick stands still meanwhile, so everything
// comes back as it was.
#pragma once

#include "core/state.h"

namespace tavi {

// Whether the active window covers most of the cat's visible area full screen.
bool fullScreenOnCatMonitor(AppState& s);
// Hides or shows again as the full-screen state and the user's switch
// (`QuietInFullScreen` of the desktop preferences) say. Call when either
// changes.
void updateQuiet(AppState& s);

}  // namespace tavi
