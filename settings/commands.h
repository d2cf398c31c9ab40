// The settings page's messages.
#pragma once

#include "core/state.h"

namespace tavi {

void handleMessage(AppState& s, const ScriptMessage& message);

}  // namespace tavi
