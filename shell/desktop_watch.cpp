#include "shell/desktop_watch.h"

#include "behaviour/quiet.h"
#include "behaviour/trails.h"
#include "broadcast/broadcast_panel.h"
#include "core/config.h"
#include "pet/pet.h"
#include "shell/pet_mouse.h"
#include "studio/pixel_cats.h"

namespace tavi {
namespace {

constexpr int kRestingSprite = 4;

// A card keeps its place relative to the visible area, inside the new one.
void moveCard(AppState& s, Ref card, const Bounds& before) {
  const Bounds& b = s.screenBounds;
  Rect f = s.platform.frame(card);
  double x = clamp(f.P.X - before.X + b.X, b.X, b.X + b.W - f.S.W);
  double y = clamp(f.P.Y - before.Y + b.Y, b.Y, b.Y + b.H - f.S.H);
  s.platform.setFrameOrigin(card, Point{x, y});
}

}  // namespace

void followCatMonitor(AppState& s, const Bounds& before) {
  placePixelProps(s);
  // Footprints belong where the cat walked; they would lead nowhere now.
  clearTrails(s);
  for (Ref card : s.mediaWindows) moveCard(s, card, before);
  positionMacBroadcast(s);
}

void desktopChanged(AppState& s) {
  Bounds before = s.screenBounds;
  readBounds(s);
  if (!(s.screenBounds == before)) {
    // The monitor went away or moved: the cat comes along, in its pose.
    if (s.petPanel && !s.dragging) drawCat(s, s.shownFrame >= 0 ? s.shownFrame : kRestingSprite);
    followCatMonitor(s, before);
  }
  updateQuiet(s);
}

void catPressed(AppState& s, int clickCount) {
  Bounds before = s.screenBounds;
  petMouseDown(s, clickCount);
  if (!(s.screenBounds == before)) followCatMonitor(s, before);
  updateQuiet(s);
}

}  // namespace tavi
