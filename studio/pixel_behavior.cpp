/*
 * Supplies texts for the cat: now and then one of the user's own notes, and water or break
 * reminders. Each reminder has an elapsed-seconds counter in the studio state that pixelReminder
 * advances by the dt it is given. Focus mode and restartReminders zero both counters, and a
 * reminder that fires zeroes only its own.
 */
#include "studio/pixel_behavior.h"

#include "core/prefs.h"
#include "core/text.h"

namespace tavi {
namespace {

const std::string kWaterText = "وقت نوشیدن یک جرعه آب است. / Time for water.";
const std::string kBreakText = "وقت یک استراحت کوتاه است. / Time for a break.";

// A missing value or one outside 5 to 240 minutes gives 60 minutes: 2 yields 3600 seconds, 90
// yields 5400.
double reminderSeconds(const json::Value& prefs, const char* key) {
  auto minutes = prefNumber(prefs, key);
  if (!minutes || *minutes < kReminderMinutesLow || *minutes > kReminderMinutesHigh)
    return kDefaultReminderMinutes * 60.0;
  return *minutes * 60;
}

}  // namespace

std::string pixelPersonalNote(AppState& s, std::string fallback) {
  const json::Value* notes = prefValue(s.studio.pixelPrefs, "notes");
  if (!notes || !notes->is_array() || notes->empty()) return fallback;
  // Only a draw of 1 from below(2) goes on to pick a note.
  if (s.random.below(2) != 1) return fallback;
  const json::Value& note = (*notes)[s.random.below(notes->size())];
  if (!note.is_string()) return fallback;
  std::string text = firstCodePoints(trimSpace(note.get_ref<const std::string&>()), kMaxNoteCodePoints);
  return text.empty() ? fallback : text;
}

void restartReminders(AppState& s) {
  s.studio.waterElapsed = 0;
  s.studio.breakElapsed = 0;
}

std::string pixelReminder(AppState& s, double dt) {
  if (prefTrue(s.studio.pixelPrefs, "focus")) {
    s.studio.waterElapsed = 0;
    s.studio.breakElapsed = 0;
    return {};
  }
  s.studio.waterElapsed += dt;
  s.studio.breakElapsed += dt;
  // Water is checked first: when both are due in one call, water is returned, and the break
  // counter stays unreset, so the break comes on the next call.
  if (prefTrue(s.studio.pixelPrefs, "water") &&
      s.studio.waterElapsed >= reminderSeconds(s.studio.pixelPrefs, "waterMinutes")) {
    s.studio.waterElapsed = 0;
    return kWaterText;
  }
  if (prefTrue(s.studio.pixelPrefs, "breaks") &&
      s.studio.breakElapsed >= reminderSeconds(s.studio.pixelPrefs, "breakMinutes")) {
    s.studio.breakElapsed = 0;
    return kBreakText;
  }
  return {};
}

}  // namespace tavi
