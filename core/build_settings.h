// The service addresses and support link this build was configured with.
#pragma once

#include "core/state.h"

namespace tavi {

BuildSettings buildSettings();

}  // namespace tavi
