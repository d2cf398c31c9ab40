#include "behaviour/sound.h"

#include <string>

#include "core/files.h"

namespace tavi {
namespace {

// Monotonic time is a double of seconds; a nanosecond of slack keeps a
// request made exactly 0.8 s after the last start from failing on rounding.
constexpr double kSoundSpacing = 0.8 - 1e-9;

}  // namespace

void playSound(AppState& s, std::string_view name) {
  if (!s.currentConfig.Sound || s.around.quietForFullScreen) return;
  double now = s.platform.now();
  if (now - s.activity.lastSoundAt < kSoundSpacing) return;
  if (s.activity.currentSound) {
    s.platform.stop(s.activity.currentSound);
    s.platform.release(s.activity.currentSound);
  }
  std::string file = "assets/";
  file += name;
  file += ".wav";
  s.activity.currentSound = s.platform.loadSound(joinPath(s.resourcesDir, file));
  // A sound that cannot be loaded does not hold the next request back.
  if (!s.activity.currentSound) return;
  s.platform.setVolume(s.activity.currentSound, static_cast<float>(s.currentConfig.Volume) / 100.0f);
  s.platform.play(s.activity.currentSound);
  s.activity.lastSoundAt = now;
}

}  // namespace tavi
