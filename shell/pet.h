// The pet's window: the visible screen area, placing and drawing the cat,
// and the mouse on it.
#pragma once

#include "core/state.h"

namespace tavi {

// The visible frame of the cat's monitor: the one it was last dropped on,
// else the primary; the main screen's when the desktop tells of no
// monitors, or (0, 0, 1280, 800) without one.
void readBounds(AppState& s);
// Makes the monitor at `p` the cat's home when it is another one; answers
// whether it was (`screenBounds` then holds the new monitor's area).
bool moveCatHome(AppState& s, Point p);
// A borderless floating panel of side `side` at `petPos`, not shown yet.
PanelAndView makePet(AppState& s, ViewKind kind, int side);
// Draws sprite `i` (0-19) at `petPos`, kept wholly on screen.
void drawCat(AppState& s, int i);
// A press on the cat: double click opens the settings, a single press picks
// the cat up until the button is released.
void petMouseDown(AppState& s, int clickCount);
void petRightMouseDown(AppState& s);

}  // namespace tavi
