#include "shell/desktop_watch.h"

#include <optional>

#include "behaviour/away.h"
#include "behaviour/floor.h"
#include "behaviour/quiet.h"
#include "behaviour/tick.h"
#include "behaviour/trails.h"
#include "broadcast/broadcast_panel.h"
#include "core/config.h"
#include "pet/pet.h"
#include "shell/pet_mouse.h"
#include "studio/pixel_cats.h"

namespace tavi {
namespace {

// A card keeps its place relative to the visible area, inside the new one.
void moveCard(AppState& s, Ref card, const Bounds& before) {
  const Bounds& b = s.pet.screenBounds;
  Rect f = s.platform.frame(card);
  double x = clamp(f.P.X - before.X + b.X, b.X, b.X + b.W - f.S.W);
  double y = clamp(f.P.Y - before.Y + b.Y, b.Y, b.Y + b.H - f.S.H);
  s.platform.setFrameOrigin(card, Point{x, y});
}

// Room the window manager's title bar and borders take around the window's
// content, and the gap left between the window and the cat.
constexpr double kFrameTop = 40;
constexpr double kFrameSide = 8;
constexpr double kGap = 12;

bool overlaps(const Rect& a, const Rect& b) {
  return a.P.X < b.P.X + b.S.W && b.P.X < a.P.X + a.S.W && a.P.Y < b.P.Y + b.S.H && b.P.Y < a.P.Y + a.S.H;
}

// Where the cat goes so that `w` does not cover it: beside the window on
// the right or the left at the height it has, else under or over it, all
// inside the visible area `b`; nothing when the window leaves no room.
std::optional<Point> besideWindow(const Rect& w, const Bounds& b, Point cat, double side) {
  double y = clamp(cat.Y, b.Y, b.Y + b.H - side);
  if (w.P.X + w.S.W + kGap + side <= b.X + b.W) return Point{w.P.X + w.S.W + kGap, y};
  if (w.P.X - kGap - side >= b.X) return Point{w.P.X - kGap - side, y};
  double x = clamp(cat.X, b.X, b.X + b.W - side);
  if (w.P.Y - kGap - side >= b.Y) return Point{x, b.Y};
  if (w.P.Y + w.S.H + kGap + side <= b.Y + b.H) return Point{x, w.P.Y + w.S.H + kGap};
  return std::nullopt;
}

}  // namespace

void keepClearOfSettings(AppState& s) {
  if (!s.shell.clearOfSettings || !s.pet.petPanel || s.shell.dragging) return;
  if (!s.platform.isVisible(s.page.settingsWindow)) {
    s.shell.clearOfSettings = false;
    return;
  }
  Rect f = s.platform.frame(s.page.settingsWindow);
  if (f.S.W <= 0 || f.S.H <= 0) return;
  Rect covered{{f.P.X - kFrameSide, f.P.Y - kFrameSide}, {f.S.W + 2 * kFrameSide, f.S.H + kFrameSide + kFrameTop}};
  double side = static_cast<double>(s.currentConfig.Size);
  if (!overlaps(covered, Rect{s.pet.petPos, {side, side}})) return;
  auto spot = besideWindow(covered, s.pet.screenBounds, s.pet.petPos, side);
  if (!spot) return;
  movePet(s, *spot);
  drawCat(s, s.pet.shownFrame >= 0 ? s.pet.shownFrame : kRestingSprite);
  continueFromHere(s);
  dropOnFloor(s);
}

void followCatMonitor(AppState& s, const Bounds& before) {
  placePixelProps(s);
  // Footprints belong where the cat walked; they would lead nowhere now.
  clearTrails(s);
  for (Ref card : s.cards.mediaWindows) moveCard(s, card, before);
  positionMacBroadcast(s);
}

void desktopChanged(AppState& s) {
  Bounds before = s.pet.screenBounds;
  readBounds(s);
  if (!(s.pet.screenBounds == before)) {
    // The monitor went away or moved: the cat comes along, in its pose.
    if (s.pet.petPanel && !s.shell.dragging) {
      drawCat(s, s.pet.shownFrame >= 0 ? s.pet.shownFrame : kRestingSprite);
      continueFromHere(s);
      dropOnFloor(s);
    }
    followCatMonitor(s, before);
  }
  updateQuiet(s);
  updateSession(s);
  keepClearOfSettings(s);
}

void catPressed(AppState& s, int clickCount) {
  Bounds before = s.pet.screenBounds;
  petMouseDown(s, clickCount);
  if (clickCount < 2) {
    // Put down by the user: the cat goes on from where it was dropped, and
    // stays wherever the user put it beside the settings window.
    continueFromHere(s);
    dropOnFloor(s);
    s.shell.clearOfSettings = false;
  }
  if (!(s.pet.screenBounds == before)) followCatMonitor(s, before);
  updateQuiet(s);
}

}  // namespace tavi
