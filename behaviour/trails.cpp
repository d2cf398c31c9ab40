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
  if (s.activity.trails.size() >= kMaxTrails) return;
  // The list is emptied often and refilled; holding its room means laying
  // footprints never allocates after the first.
  if (s.activity.trails.capacity() < kMaxTrails) s.activity.trails.reserve(kMaxTrails);
  Ref w =
      s.platform.makeColorPanel(Rect{{s.pet.petPos.X - 5, s.pet.petPos.Y + 3}, {7, 4}}, Color{0.25, 0.25, 0.25, 0.4});
  s.platform.orderFrontRegardless(w);
  s.activity.trails.push_back(Trail{w, s.activity.clock + kTrailLife});
}

void clearTrails(AppState& s) {
  for (const Trail& t : s.activity.trails) destroy(s, t);
  s.activity.trails.clear();
}

void expireTrails(AppState& s) {
  // Expiry times grow along the list, so the expired ones are a prefix.
  auto end = s.activity.trails.begin();
  while (end != s.activity.trails.end() && reached(s.activity.clock, end->Expires)) {
    destroy(s, *end);
    ++end;
  }
  s.activity.trails.erase(s.activity.trails.begin(), end);
}

void drawToy(AppState& s, int sprite, int size, double x, double y) {
  if (sprite < 0 || sprite >= static_cast<int>(s.pet.catImages.size())) return;
  double z = static_cast<double>(size);
  auto [cx, cy] = s.pet.screenBounds.Clip(x, y, z);
  s.platform.setImage(s.pet.toyView, s.pet.catImages[static_cast<std::size_t>(sprite)]);
  s.platform.setFrame(s.pet.toyPanel, Rect{{cx, cy}, {z, z}});
  s.platform.setIgnoresMouseEvents(s.pet.toyPanel, true);
  s.platform.orderFrontRegardless(s.pet.toyPanel);
}

}  // namespace tavi
