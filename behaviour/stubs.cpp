// Placeholder until the behaviour engine lands: the cat only rests.
#include "behaviour/activity.h"
#include "behaviour/sound.h"
#include "behaviour/tick.h"
#include "behaviour/trails.h"
#include "shell/controls.h"

namespace tavi {

// Answers an empty key whatever is enabled, so no activity is ever drawn.
std::string nextKey(Random&, std::string_view, const Config&) { return {}; }

// Records the key as both current and last mode and restarts its elapsed time before pushing the
// state; nothing is scheduled, drawn or played.
void startMode(AppState& s, std::string key) {
  s.mode = key;
  s.lastMode = key;
  s.modeElapsed = 0;
  syncUI(s);
}

// Only notes when this tick ran; the cat neither moves nor is redrawn.
void tick(AppState& s) {
  double now = s.platform.now();
  s.lastTick = now;
}

void addTrail(AppState&) {}
// Each footprint window is closed, then released, before the list is emptied.
void clearTrails(AppState& s) {
  for (const Trail& t : s.trails) {
    s.platform.close(t.Window);
    s.platform.release(t.Window);
  }
  s.trails.clear();
}
void drawToy(AppState&, int, int, double, double) {}
void playSound(AppState&, std::string_view) {}

}  // namespace tavi
