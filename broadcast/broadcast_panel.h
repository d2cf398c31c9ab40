// Owner broadcasts on screen: the fetcher's start and the panel beside the cat.
#pragma once

#include "core/state.h"

namespace tavi {

// Creates the manager and starts the background fetcher.
void initMacBroadcast(AppState& s);
// At most four times a second: open, keep, move or close the panel.
void tickMacBroadcast(AppState& s);
void closeMacBroadcast(AppState& s);
void positionMacBroadcast(AppState& s);
// Stops the fetcher thread; called once the run loop has ended.
void stopMacBroadcast(AppState& s);

}  // namespace tavi
