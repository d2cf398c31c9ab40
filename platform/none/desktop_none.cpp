// A build without a desktop backend: the program says so and ends.
//
// Implements only the factory: `makeDesktopPlatform` gives no Platform, so
// start-up prints that there is no desktop and the program exits with status
// 0. Lacks everything else: no window, sound, menu, hot key or page. The
// engine and its tests build and run unchanged on the in-memory backend.
#include "platform/desktop.h"

namespace tavi {

std::unique_ptr<Platform> makeDesktopPlatform() { return nullptr; }
Desktop desktopKind() { return Desktop::Linux; }

}  // namespace tavi
