#include "studio/pixel_behavior.h"

#include "core/prefs.h"
#include "core/text.h"

namespace tavi {
namespace {

const std::string kWaterText = "وقت نوشیدن یک جرعه آب است. / Time for water.";
const std::string kBreakText = "وقت یک استراحت کوتاه است. / Time for a break.";

double reminderSeconds(const json::Value& prefs, const char* key) {
  auto minutes = prefNumber(prefs, key);
  if (!minutes || *minutes < kReminderMinutesLow || *minutes > kReminderMinutesHigh) return kDefaultReminderMinutes * 60.0;
  return *minutes * 60;
}

}  // namespace

std::string pixelPersonalNote(AppState& s, std::string fallback) {
  const json::Value* notes = prefValue(s.pixelPrefs, "notes");
  if (!notes || !notes->is_array() || notes->empty()) return fallback;
  if (s.random.below(2) != 1) return fallback;
  const json::Value& note = (*notes)[s.random.below(notes->size())];
  if (!note.is_string()) return fallback;
  std::string text = firstCodePoints(trimSpace(note.get_ref<const std::string&>()), kMaxNoteCodePoints);
  return text.empty() ? fallback : text;
}

std::string pixelReminder(AppState& s, double dt) {
  if (prefTrue(s.pixelPrefs, "focus")) {
    s.waterElapsed = 0;
    s.breakElapsed = 0;
    return {};
  }
  s.waterElapsed += dt;
  s.breakElapsed += dt;
  if (prefTrue(s.pixelPrefs, "water") && s.waterElapsed >= reminderSeconds(s.pixelPrefs, "waterMinutes")) {
    s.waterElapsed = 0;
    return kWaterText;
  }
  if (prefTrue(s.pixelPrefs, "breaks") && s.breakElapsed >= reminderSeconds(s.pixelPrefs, "breakMinutes")) {
    s.breakElapsed = 0;
    return kBreakText;
  }
  return {};
}

}  // namespace tavi
