// Pause, resume, quit and the support link: what the menu, the hot key and
// the page ask of the running pet. Above behaviour, broadcast and media,
// which pausing and quitting stop; below settings, which offers them.
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

void pause(AppState& s);
void toggle(AppState& s);
// Runs the pet with activity `key` (the caller has checked that it may).
void resume(AppState& s, const std::string& key);
// The settings window is being shown: the pet pauses until it is hidden or
// resumed.
void pauseForSettings(AppState& s);
// Hides the settings window, which no longer holds the pet paused; the
// page's release counts from now.
void hideSettingsWindow(AppState& s);
// The settings window was made, hidden: its page's release counts from now.
void settingsWindowMade(AppState& s);
void quit(AppState& s);
void openSupport(AppState& s);

}  // namespace tavi
