// The program's start: where things are, what is loaded, in which order.
#pragma once

#include "core/paths.h"
#include "core/state.h"

namespace tavi {

enum class StartResult { Started, Stopped };

struct StartOptions {
  // Open the settings window even when the desktop preferences say not to.
  bool ShowSettings = false;
};

// Runs every start-up step up to the run loop. `Stopped` means the program
// must end with status 0 (no desktop, or no executable path); an error line
// has been printed where one is due.
StartResult startUp(AppState& s, Delegate& delegate, const Environment& env, Desktop desktop,
                    const StartOptions& options = {});

// Starts up, runs the loop until quit, and tidies up. The exit status.
int runTaVi(Platform& platform, Random& random, const Environment& env, Desktop desktop, const BuildSettings& build,
            const StartOptions& options = {});

}  // namespace tavi
