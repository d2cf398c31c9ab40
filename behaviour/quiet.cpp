#include "behaviour/quiet.h"

#include <algorithm>

#include "core/monitors.h"
#include "core/tick_timer.h"
#include "media/cards.h"

namespace tavi {
namespace {

// Half the cat's area: a full-screen window on the monitor beside it may
// reach over by a few pixels, one on the cat's monitor covers it all.
constexpr double kCoveredShare = 0.5;

bool contains(const std::vector<Ref>& list, Ref r) { return std::find(list.begin(), list.end(), r) != list.end(); }

// Whether `r` is still one of the windows the cat owns (a card may have been
// closed while everything was hidden).
bool stillOwned(const AppState& s, Ref r) {
  if (r == s.pet.petPanel || r == s.pet.toyPanel || r == s.broadcast.broadcastPanel) return true;
  if (contains(s.studio.propWindows, r) || contains(s.cards.mediaWindows, r)) return true;
  return std::any_of(s.activity.trails.begin(), s.activity.trails.end(), [r](const Trail& t) { return t.Window == r; });
}

void hide(AppState& s, Ref window) {
  if (!window || !s.platform.isVisible(window)) return;
  s.platform.orderOut(window);
  s.around.quietHidden.push_back(window);
}

void quietDown(AppState& s) {
  s.around.quietForFullScreen = true;
  s.around.quietHidden.clear();
  hide(s, s.pet.petPanel);
  hide(s, s.pet.toyPanel);
  for (const Trail& t : s.activity.trails) hide(s, t.Window);
  for (Ref w : s.studio.propWindows) hide(s, w);
  for (Ref w : s.cards.mediaWindows) hide(s, w);
  hide(s, s.broadcast.broadcastPanel);
  if (s.activity.currentSound) s.platform.stop(s.activity.currentSound);
}

// The toy belongs to the activity that was under way when the cat hid. A
// pause meanwhile (F2, the menu, the settings) put it away for good, and an
// activity started meanwhile begins without one: the activity clock stands
// still while hidden and only a start sets it back to zero, and the first
// frame of a new activity draws its own toy.
bool toyStillWanted(const AppState& s) { return s.run.running && s.activity.modeElapsed > 0; }

void wakeUp(AppState& s) {
  s.around.quietForFullScreen = false;
  for (Ref w : s.around.quietHidden) {
    if (w == s.pet.toyPanel && !toyStillWanted(s)) continue;
    if (stillOwned(s, w)) s.platform.orderFrontRegardless(w);
  }
  s.around.quietHidden.clear();
  showQuietCards(s);
  // The time spent hidden is not running time.
  markTick(s, s.platform.now());
  wakeTick(s);
}

}  // namespace

bool fullScreenOnCatMonitor(AppState& s) {
  auto frame = s.platform.activeFullScreenFrame();
  const Bounds& b = s.pet.screenBounds;
  double area = b.W * b.H;
  if (!frame || area <= 0) return false;
  return overlapArea(*frame, Rect{{b.X, b.Y}, {b.W, b.H}}) >= kCoveredShare * area;
}

void updateQuiet(AppState& s) {
  bool quiet = s.desktopPrefs.QuietInFullScreen && fullScreenOnCatMonitor(s);
  if (quiet == s.around.quietForFullScreen) return;
  if (quiet) {
    quietDown(s);
  } else {
    wakeUp(s);
  }
}

}  // namespace tavi
