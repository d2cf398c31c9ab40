// Footprints behind the walking cat, and the toy beside it.
#pragma once

#include <cstddef>

#include "core/state.h"

namespace tavi {

// The most footprints alive at once.
inline constexpr std::size_t kMaxTrails = 18;

// Leaves a footprint under the cat that lives 2 s of running time.
void addTrail(AppState& s);
// Removes every footprint at once.
void clearTrails(AppState& s);
// Removes the footprints whose time is up, oldest first.
void expireTrails(AppState& s);
// Shows toy sprite `sprite` at side `size`, kept wholly on screen.
void drawToy(AppState& s, int sprite, int size, double x, double y);

}  // namespace tavi
