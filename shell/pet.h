// The pet's window: the visible screen area, placing and drawing the cat,
// and the mouse on it.
#pragma once

#include "core/state.h"

namespace tavi {

// The main screen's visible frame, or (0, 0, 1280, 800) without one.
void readBounds(AppState& s);
// A borderless floating panel of side `side` at `petPos`, not shown yet.
PanelAndView makePet(AppState& s, ViewKind kind, int side);
// Draws sprite `i` (0-19) at `petPos`, kept wholly on screen.
void drawCat(AppState& s, int i);
// A press on the cat: double click opens the settings, a single press picks
// the cat up until the button is released.
void petMouseDown(AppState& s, int clickCount);
void petRightMouseDown(AppState& s);

}  // namespace tavi
