// Choosing the next activity and starting it.
#pragma once

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/random.h"
#include "core/state.h"

namespace tavi {

// A uniformly drawn enabled catalogue key other than `last`; `last` itself
// when it is the only one enabled; "" when nothing is enabled.
std::string nextKey(Random& random, std::string_view last, const Config& c);

// Starts `key` (after the studio mood may substitute another): resets the
// activity clock, schedules the rest after it, clears what the previous
// activity left, opens its card, plays its sound and pushes the state.
void startMode(AppState& s, std::string key);
// A pause: the activity ends at once and the cat is idle. The running time
// and the schedule stand, so resuming starts a fresh activity.
void interruptActivity(AppState& s);

}  // namespace tavi
