// A build without a desktop backend: the program says so and ends.
#include "platform/desktop.h"

namespace tavi {

std::unique_ptr<Platform> makeDesktopPlatform() { return nullptr; }
Desktop desktopKind() { return Desktop::Linux; }

}  // namespace tavi
