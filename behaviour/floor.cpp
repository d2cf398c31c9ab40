#include "behaviour/floor.h"

#include <algorithm>
#include <cmath>

#include "behaviour/tick.h"
#include "pet/pet.h"

namespace tavi {
namespace {

// Points per second per second, and the speed a fall does not exceed: a
// fall across a whole screen takes under a second and is still seen.
constexpr double kGravity = 1800;
constexpr double kTerminalSpeed = 1400;
// Closer than this the cat already stands there (rounding of frames).
constexpr double kTouching = 0.5;

bool spans(const Rect& r, double x) { return x >= r.P.X && x <= r.P.X + r.S.W; }
double top(const Rect& r) { return r.P.Y + r.S.H; }

// Whether a window above covers the top edge `y` at `x`; an edge that lines
// up with the top of the window above is still free.
bool hidden(const std::vector<Surface>& surfaces, std::size_t i, double x, double y) {
  for (std::size_t j = i + 1; j < surfaces.size(); ++j) {
    const Rect& r = surfaces[j].Frame;
    if (spans(r, x) && y >= r.P.Y && y < top(r) - kTouching) return true;
  }
  return false;
}

const Surface* findSurface(const std::vector<Surface>& surfaces, std::uint64_t id) {
  for (const Surface& w : surfaces) {
    if (w.Id == id) return &w;
  }
  return nullptr;
}

double side(const AppState& s) { return static_cast<double>(s.currentConfig.Size); }

Ground groundUnder(AppState& s, const std::vector<Surface>& surfaces) {
  double d = side(s);
  return groundBelow(surfaces, s.pet.screenBounds, s.pet.petPos.X + d / 2, s.pet.petPos.Y + kTouching, d);
}

void stand(AppState& s, const Ground& g) {
  movePet(s, Point{s.pet.petPos.X, g.Y});
  s.around.standingOn = g.On;
  s.around.standingFrame = g.Frame;
}

void startFalling(AppState& s) {
  if (s.around.falling) return;
  s.around.falling = true;
  s.around.fallSpeed = 0;
  s.around.standingOn = 0;
}

// The window under the cat moved: the cat moves with it, and so does where
// its activity goes on from. Gone (closed, minimised, hidden, another
// workspace): the cat falls.
void rideAlong(AppState& s, const std::vector<Surface>& surfaces) {
  if (!s.around.standingOn) return;
  const Surface* w = findSurface(surfaces, s.around.standingOn);
  if (!w) {
    startFalling(s);
    return;
  }
  double dx = w->Frame.P.X - s.around.standingFrame.P.X;
  double dy = top(w->Frame) - top(s.around.standingFrame);
  s.around.standingFrame = w->Frame;
  if (dx == 0 && dy == 0) return;
  movePet(s, Point{s.pet.petPos.X + dx, s.pet.petPos.Y + dy});
  s.activity.anchor.X += dx;
  s.activity.anchor.Y += dy;
}

}  // namespace

Ground groundBelow(const std::vector<Surface>& surfaces, const Bounds& area, double x, double feetY, double side) {
  Ground best{area.Y, 0, {}};
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    const Rect& r = surfaces[i].Frame;
    double y = top(r);
    if (y > feetY || y <= best.Y || !spans(r, x)) continue;
    // An edge too high for the cat to stand on inside the area is none.
    if (y + side > area.Y + area.H) continue;
    if (hidden(surfaces, i, x, y)) continue;
    best = Ground{y, surfaces[i].Id, r};
  }
  return best;
}

bool floorOn(const AppState& s) { return s.desktopPrefs.KeepToFloor; }

void watchFloor(AppState& s) {
  s.platform.watchSurfaces(floorOn(s));
  if (floorOn(s)) return;
  s.around.falling = false;
  s.around.fallSpeed = 0;
  s.around.standingOn = 0;
}

bool settleOnFloor(AppState& s, double dt, bool airborne) {
  if (!floorOn(s)) return false;
  std::vector<Surface> surfaces = s.platform.surfaces();
  rideAlong(s, surfaces);
  Ground g = groundUnder(s, surfaces);
  if (!s.around.falling) {
    if (airborne) return false;
    if (s.pet.petPos.Y <= g.Y + kTouching) {
      stand(s, g);
      return false;
    }
    startFalling(s);
  }
  s.around.fallSpeed = std::min(kTerminalSpeed, s.around.fallSpeed + kGravity * dt);
  movePet(s, Point{s.pet.petPos.X, s.pet.petPos.Y - s.around.fallSpeed * dt});
  if (s.pet.petPos.Y > g.Y) return true;
  // Landed: whatever the cat was doing goes on from here.
  stand(s, g);
  s.around.falling = false;
  s.around.fallSpeed = 0;
  continueFromHere(s);
  return true;
}

void walkOnFloor(AppState& s) {
  if (!floorOn(s) || s.around.falling) return;
  Ground g = groundUnder(s, s.platform.surfaces());
  if (s.pet.petPos.Y > g.Y + kTouching) {
    startFalling(s);
  } else {
    stand(s, g);
    s.activity.anchor.Y = g.Y;
  }
}

void dropOnFloor(AppState& s) {
  if (!floorOn(s)) return;
  s.around.falling = false;
  s.around.standingOn = 0;
  Ground g = groundUnder(s, s.platform.surfaces());
  if (s.pet.petPos.Y > g.Y + kTouching) {
    startFalling(s);
  } else {
    stand(s, g);
  }
}

}  // namespace tavi
