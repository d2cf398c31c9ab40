// What the rest of the program asks of the broadcast manager. The manager's
// full interface and its fetcher are in broadcast/; these calls take its lock.
#pragma once

#include <optional>
#include <string>

#include "broadcast/broadcast.h"

namespace tavi {

// The message that may be shown now, without recording anything.
std::optional<BroadcastMessage> broadcastPeek(BroadcastManager* manager);
// Records one showing of `id` when it is the message eligible now.
std::optional<BroadcastMessage> broadcastClaim(BroadcastManager* manager, const std::string& id);
// Whether `id` is still the feed's fresh, unexpired message.
bool broadcastCurrent(BroadcastManager* manager, const std::string& id);

}  // namespace tavi
