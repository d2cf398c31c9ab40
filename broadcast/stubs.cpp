// Placeholder until owner broadcasts land.
#include "broadcast/broadcast_panel.h"

namespace tavi {

// These make the broadcast panel calls do nothing: no manager or fetcher is made, so tick never
// opens a panel.
void initMacBroadcast(AppState&) {}
void tickMacBroadcast(AppState&) {}
// Still hides and closes a panel if one is set and forgets the shown id, so quit can call it
// unconditionally.
void closeMacBroadcast(AppState& s) {
  if (s.broadcastPanel) {
    s.platform.orderOut(s.broadcastPanel);
    s.platform.close(s.broadcastPanel);
    s.broadcastPanel = 0;
  }
  s.broadcastShownID.clear();
}
void positionMacBroadcast(AppState&) {}
void stopMacBroadcast(AppState&) {}

}  // namespace tavi

#include "broadcast/broadcast_manager_api.h"

namespace tavi {

// Every manager query answers nothing or false, as the API does for a missing manager, and a
// message is written as JSON null.
void writeBroadcastMessage(json::Writer& w, const BroadcastMessage&) { w.null(); }
bool validBroadcast(const std::optional<BroadcastMessage>&, const std::string&, std::int64_t) { return false; }
std::optional<BroadcastMessage> broadcastPeek(BroadcastManager*) { return std::nullopt; }
std::optional<BroadcastMessage> broadcastClaim(BroadcastManager*, const std::string&) { return std::nullopt; }
bool broadcastCurrent(BroadcastManager*, const std::string&) { return false; }

}  // namespace tavi
