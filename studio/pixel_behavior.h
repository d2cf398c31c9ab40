// Personal notes and the water and break reminders.
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

// Half of the time one of the user's own notes instead of `fallback`.
std::string pixelPersonalNote(AppState& s, std::string fallback);
// The text of a reminder that is due after `dt` more seconds, or "".
std::string pixelReminder(AppState& s, double dt);
// Both reminders count from zero again (focus mode holds them there).
void restartReminders(AppState& s);

}  // namespace tavi
