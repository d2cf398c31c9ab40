// Pause, resume, quit and the support link: what the menu, the hot key and
// the page ask of the running pet. Above behaviour, broadcast and media,
// which pausing and quitting stop; below settings, which offers them.
#pragma once

#include "core/state.h"

namespace tavi {

void pause(AppState& s);
void toggle(AppState& s);
void quit(AppState& s);
void openSupport(AppState& s);

}  // namespace tavi
