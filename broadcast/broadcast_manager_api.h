// What the program outside broadcast/ asks of the broadcast manager; code
// there reaches the manager only through these calls, which take its lock
// and answer "nothing" for a missing manager. The full interface
// (broadcast_manager.h) is for broadcast/ itself and its tests.
#pragma once

#include <optional>
#include <string>

#include "broadcast/broadcast.h"

namespace tavi {

class BroadcastManager;

// The message that may be shown now, without recording anything.
std::optional<BroadcastMessage> broadcastPeek(BroadcastManager* manager);
// Records one showing of `id` when it is the message eligible now.
std::optional<BroadcastMessage> broadcastClaim(BroadcastManager* manager, const std::string& id);
// Whether `id` is still the feed's fresh, unexpired message.
bool broadcastCurrent(BroadcastManager* manager, const std::string& id);

}  // namespace tavi
