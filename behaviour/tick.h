// The frame tick: 25 times a second, the cat's whole life on screen.
#pragma once

#include "core/state.h"

namespace tavi {

void tick(AppState& s);

}  // namespace tavi
