// What this desktop can do, for the settings page: the backend's findings
// at start and now, and the monitors with the cat's one marked. The page
// turns them into sentences in its language; it never probes on its own.
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

// {"fullScreen","monitors","now","start"}: see the page's contract.
std::string capabilitiesReply(AppState& s);

}  // namespace tavi
