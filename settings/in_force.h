// The configuration in force: replaced as a whole, by start-up with what the
// settings file holds and by the page's saves once the file has it.
#pragma once

#include "core/config.h"
#include "core/state.h"

namespace tavi {

void putConfigInForce(AppState& s, Config c);

}  // namespace tavi
