// Footprints behind the walking cat, and the toy beside it.
#pragma once

#include "core/state.h"

namespace tavi {

void addTrail(AppState& s);
void clearTrails(AppState& s);
// Shows toy sprite `sprite` at side `size`, kept wholly on screen.
void drawToy(AppState& s, int sprite, int size, double x, double y);

}  // namespace tavi
