/*
 * Moves the given Config over the state's, replacing it whole.
 */
#include "settings/in_force.h"

#include <utility>

namespace tavi {

void putConfigInForce(AppState& s, Config c) { s.currentConfig = std::move(c); }

}  // namespace tavi
