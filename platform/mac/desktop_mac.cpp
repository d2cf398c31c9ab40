// The Mac desktop as the program's backend.
#include "platform/desktop.h"
#include "platform/mac/mac_platform.h"

namespace tavi {

std::unique_ptr<Platform> makeDesktopPlatform() { return std::make_unique<mac::MacPlatform>(); }

Desktop desktopKind() { return Desktop::Mac; }

}  // namespace tavi
