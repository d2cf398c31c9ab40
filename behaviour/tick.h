// The frame tick: 25 times a second, the cat's whole life on screen.
#pragma once

#include "core/state.h"

namespace tavi {

void tick(AppState& s);
// Moves where the current activity goes on from (its anchor) so that it
// continues from where the cat is now: a walk at this height, a hop around
// this place without a jump. For a cat put down by the user, carried to
// another monitor or landed after a fall.
void continueFromHere(AppState& s);

}  // namespace tavi
