#include "behaviour/activity.h"

#include <algorithm>
#include <cstdint>

#include "behaviour/sound.h"
#include "behaviour/trails.h"
#include "core/prefs.h"
#include "core/tick_timer.h"
#include "media/cards.h"
#include "pet/pet.h"

namespace tavi {
namespace {

bool candidate(const Config& c, std::string_view key, std::string_view last) {
  return key != last && isEnabled(c, key);
}

// The studio's mood makes the cat favour one activity, as long as the user
// has not switched that activity off.
struct Favourite {
  std::string_view Mood;
  const char* Key;
};
constexpr Favourite kFavourites[] = {{"sleepy", "sleep"}, {"playful", "yarn"}, {"affectionate", "pet"}};

std::string moodOverride(const AppState& s, std::string key) {
  std::string mood = prefString(s.studio.pixelPrefs, "mood");
  for (const Favourite& f : kFavourites) {
    if (mood == f.Mood) return isEnabled(s.currentConfig, f.Key) ? std::string(f.Key) : key;
  }
  return key;
}

double activityLength(const AppState& s, std::string_view key) {
  if (key == "mouse") return static_cast<double>(s.currentConfig.Follow);
  if (key == "sleep") return 10;
  return 6;
}

double mischiefFactor(const Config& c) {
  if (c.Mischief == "calm") return 1.6;
  if (c.Mischief == "extra") return 0.65;
  return 1;
}

}  // namespace

std::string nextKey(Random& random, std::string_view last, const Config& c) {
  // Counted first and then found again, so choosing builds no list.
  std::uint64_t n = 0;
  for (std::string_view key : activityKeys) n += candidate(c, key, last) ? 1 : 0;
  if (n == 0) return isEnabled(c, last) ? std::string(last) : std::string();
  std::uint64_t pick = random.below(n);
  for (std::string_view key : activityKeys) {
    if (!candidate(c, key, last)) continue;
    if (pick == 0) return std::string(key);
    --pick;
  }
  return {};
}

void startMode(AppState& s, std::string key) {
  key = moodOverride(s, std::move(key));
  s.activity.mode = key;
  s.activity.lastMode = key;
  s.activity.modeElapsed = 0;
  s.activity.anchor = s.pet.petPos;
  s.activity.modeLength = activityLength(s, key);

  const Config& c = s.currentConfig;
  // A validated configuration has Min <= Max; the floor of one keeps the
  // draw meaningful even if a broken one slipped through.
  std::int64_t span = std::max<std::int64_t>(c.Max - c.Min + 1, 1);
  double r = static_cast<double>(s.random.below(static_cast<std::uint64_t>(span)));
  s.activity.nextActivityAt =
      (r + static_cast<double>(c.Min)) * mischiefFactor(c) + (s.activity.clock + s.activity.modeLength);

  // A started activity needs the frame tick.
  wakeTick(s);
  s.platform.orderOut(s.pet.toyPanel);
  clearTrails(s);
  if (key == "notes") showNote(s);
  if (key == "photos") showPhoto(s);
  if (key == "pet") {
    playSound(s, "purr");
  } else if (!key.empty()) {
    playSound(s, "meow");
  }
  syncUI(s);
}

void interruptActivity(AppState& s) {
  s.activity.mode = "idle";
  s.activity.modeElapsed = 0;
}

}  // namespace tavi
