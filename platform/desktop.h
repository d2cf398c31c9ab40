// The backend the program runs on, chosen by the build.
#pragma once

#include <memory>

#include "core/paths.h"
#include "platform/platform.h"

namespace tavi {

// Nothing when this build has no desktop backend.
std::unique_ptr<Platform> makeDesktopPlatform();
// Which conventions (paths) the desktop follows.
Desktop desktopKind();

}  // namespace tavi
