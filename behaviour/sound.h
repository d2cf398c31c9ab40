// The cat's sounds: one at a time, never two starts within 0.8 s.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tavi {

void playSound(AppState& s, std::string_view name);

}  // namespace tavi
