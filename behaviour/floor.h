// Standing on something. With the desktop preference "keepToFloor" the cat
// stands on the top edge of a window's frame or on the bottom of its
// monitor's work area, rides along when the window under it moves, and
// falls when it is left in mid-air or its window goes. Main thread only:
// the frame tick, the desktop watch and the page's preference change.
#pragma once

#include <cstdint>
#include <vector>

#include "core/state.h"

namespace tavi {

struct Ground {
  double Y = 0;
  std::uint64_t On = 0;  // the window stood on; 0 for the bottom of the area
  Rect Frame;            // that window's frame
};

// The nearest ground at or below `feetY` under the point `x`: the highest
// top edge of a window frame (`surfaces` bottom to top) that spans `x`, is
// not hidden there by a window above it, and leaves room for a cat of
// `side` inside `area`; else the bottom of `area`.
Ground groundBelow(const std::vector<Surface>& surfaces, const Bounds& area, double x, double feetY, double side);

// Whether the cat keeps to the floor now.
bool floorOn(const AppState& s);
// Lets the desktop watch its windows while the preference is on, and only
// then; a cat that no longer keeps to the floor stops falling.
void watchFloor(AppState& s);

// Once per running tick, before the activity moves the cat: carries it
// along with the window it stands on, and lets it fall (or go on falling)
// when the ground under it is gone. Motions that leave the ground on
// purpose (hops, following the pointer) pass `airborne` and never start a
// fall themselves. Answers whether the cat is falling this tick: the tick
// then shows the falling pose and skips the activity's motion.
bool settleOnFloor(AppState& s, double dt, bool airborne);
// After a walking step: onto the ground at the new place, or over the edge
// of the window it walked off, to fall on the next tick.
void walkOnFloor(AppState& s);
// A cat put down by the user, or carried to another monitor, falls from
// there when it is above the ground.
void dropOnFloor(AppState& s);

}  // namespace tavi
