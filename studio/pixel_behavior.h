// Personal notes and the water and break reminders.
#pragma once

#include <cstddef>
#include <string>

#include "core/state.h"

namespace tavi {

// A note is cut to this many characters.
inline constexpr std::size_t kMaxNoteCodePoints = 280;
// Minutes between reminders ("waterMinutes", "breakMinutes"), fractions
// allowed; a value outside counts as kDefaultReminderMinutes.
inline constexpr int kReminderMinutesLow = 5;
inline constexpr int kReminderMinutesHigh = 240;
inline constexpr int kDefaultReminderMinutes = 60;

// Half of the time one of the user's own notes instead of `fallback`.
std::string pixelPersonalNote(AppState& s, std::string fallback);
// The text of a reminder that is due after `dt` more seconds, or "".
std::string pixelReminder(AppState& s, double dt);

}  // namespace tavi
