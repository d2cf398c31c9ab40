// Placeholder until owner broadcasts land.
#include "broadcast/broadcast_panel.h"

namespace tavi {

void initMacBroadcast(AppState&) {}
void tickMacBroadcast(AppState&) {}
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
