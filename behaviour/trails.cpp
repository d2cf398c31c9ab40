#include "behaviour/trails.h"

#include "behaviour/running_time.h"

namespace tavi {
namespace {

constexpr double kTrailLife = 2;

void destroy(AppState& s, const Trail& t) {
  s.platform.close(t.Window);
  s.platform.release(t.Window);
}

}  // namespace

void addTrail(AppState& s) {
  if (s.trails.size() >= kMaxTrails) return;
  // The list is emptied often and refilled; holding its room means laying
  // footprints never allocates after the first.
  if (s.trails.capacity() < kMaxTrails) s.trails.reserve(kMaxTrails);
  Ref w = s.platform.makeColorPanel(Rect{{s.petPos.X - 5, s.petPos.Y + 3}, {7, 4}}, Color{0.25, 0.25, 0.25, 0.4});
  s.platform.orderFrontRegardless(w);
  s.trails.push_back(Trail{w, s.clock + kTrailLife});
}

void clearTrails(AppState& s) {
  for (const Trail& t : s.trails) destroy(s, t);
  s.trails.clear();
}

void expireTrails(AppState& s) {
  // Expiry times grow along the list, so the expired ones are a prefix.
  auto end = s.trails.begin();
  while (end != s.trails.end() && reached(s.clock, end->Expires)) {
    destroy(s, *end);
    ++end;
  }
  s.trails.erase(s.trails.begin(), end);
}

void drawToy(AppState& s, int sprite, int size, double x, double y) {
  if (sprite < 0 || sprite >= static_cast<int>(s.catImages.size())) return;
  double z = static_cast<double>(size);
  auto [cx, cy] = s.screenBounds.Clip(x, y, z);
  s.platform.setImage(s.toyView, s.catImages[static_cast<std::size_t>(sprite)]);
  s.platform.setFrame(s.toyPanel, Rect{{cx, cy}, {z, z}});
  s.platform.setIgnoresMouseEvents(s.toyPanel, true);
  s.platform.orderFrontRegardless(s.toyPanel);
}

}  // namespace tavi
