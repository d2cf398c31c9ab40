// The mouse on the pet's window.
#pragma once

#include "core/state.h"

namespace tavi {

// A press on the cat: double click opens the settings, a single press picks
// the cat up until the button is released.
void petMouseDown(AppState& s, int clickCount);
void petRightMouseDown(AppState& s);

}  // namespace tavi
