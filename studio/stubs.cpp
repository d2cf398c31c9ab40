// Placeholder until the studio lands: no studio work, no props, no reminders.
#include "studio/pixel_behavior.h"
#include "studio/pixel_cats.h"

namespace tavi {

void loadMacPixelCats(AppState& s) {
  setPixelPrefs(s, nullptr);
  s.waterElapsed = 0;
  s.breakElapsed = 0;
}
void tickPixelProps(AppState&) {}
std::string pixelPersonalNote(AppState&, std::string fallback) { return fallback; }
std::string pixelReminder(AppState&, double) { return {}; }

}  // namespace tavi
