// The settings page's messages.
#pragma once

#include "core/state.h"

namespace tavi {

// Besides the answers of the page's contract, the command "support" answers
// "window.supportFailed&&window.supportFailed(<the link as a JSON string>)"
// when no browser took the support link (the page shows the link instead).
void handleMessage(AppState& s, const ScriptMessage& message);

}  // namespace tavi
