// The status item's menu and the global hot key.
#pragma once

#include "core/state.h"

namespace tavi {

void buildMenus(AppState& s);
void installHotkey(AppState& s);

}  // namespace tavi
