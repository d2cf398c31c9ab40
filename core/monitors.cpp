/*
 * Builds keys of the form "NAME WxH+X+Y" from a monitor's connector and rounded frame, and
 * resolves them back to a monitor in three widening passes. Other functions pick the primary or
 * first monitor, the monitor nearest a point, or the area two frames share.
 */
#include "core/monitors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavi {
namespace {

// `lround` rounds halves away from zero, so a width of 1919.5 appears in the key as 1920.
long whole(double v) { return std::lround(v); }

// The connector of a key: everything before its last space.
std::string_view keyName(std::string_view key) {
  // For "HDMI-1 1920x1080+0+0" this yields "HDMI-1". A key with no space gives an empty name, and
  // that skips the connector pass.
  auto space = key.rfind(' ');
  return space == std::string_view::npos ? std::string_view{} : key.substr(0, space);
}

// Distance is zero inside or on the edge. For a 100x100 frame at the origin and the point
// (130,140), dx is 30 and dy is 40, giving 50.
double distanceTo(const Rect& r, Point p) {
  double dx = std::max({r.P.X - p.X, 0.0, p.X - (r.P.X + r.S.W)});
  double dy = std::max({r.P.Y - p.Y, 0.0, p.Y - (r.P.Y + r.S.H)});
  return std::hypot(dx, dy);
}

}  // namespace

std::string monitorKey(const Monitor& m) {
  return m.Name + " " + std::to_string(whole(m.Frame.S.W)) + "x" + std::to_string(whole(m.Frame.S.H)) + "+" +
         std::to_string(whole(m.Frame.P.X)) + "+" + std::to_string(whole(m.Frame.P.Y));
}

const Monitor* findMonitor(const std::vector<Monitor>& monitors, std::string_view key) {
  if (key.empty()) return nullptr;
  for (const Monitor& m : monitors) {
    if (monitorKey(m) == key) return &m;
  }
  std::string_view name = keyName(key);
  if (!name.empty()) {
    for (const Monitor& m : monitors) {
      if (m.Name == name) return &m;
    }
  }
  // The last pass swaps the key's name in so only the geometry must match: a monitor "DP-2" at
  // 1920x1080+0+0 matches the key "DP-1 1920x1080+0+0".
  for (const Monitor& m : monitors) {
    Monitor like = m;
    like.Name = std::string(name);
    if (monitorKey(like) == key) return &m;
  }
  return nullptr;
}

const Monitor* primaryMonitor(const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors) {
    if (m.Primary) return &m;
  }
  return monitors.empty() ? nullptr : &monitors.front();
}

const Monitor* homeMonitor(const std::vector<Monitor>& monitors, std::string_view key) {
  const Monitor* m = findMonitor(monitors, key);
  return m ? m : primaryMonitor(monitors);
}

const Monitor* monitorAt(const std::vector<Monitor>& monitors, Point p) {
  const Monitor* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const Monitor& m : monitors) {
    double d = distanceTo(m.Frame, p);
    // The strict comparison gives ties to the earlier monitor, so where frames overlap the first
    // in the list wins. An empty list gives null.
    if (d < bestDistance) {
      best = &m;
      bestDistance = d;
    }
  }
  return best;
}

double overlapArea(const Rect& a, const Rect& b) {
  double w = std::min(a.P.X + a.S.W, b.P.X + b.S.W) - std::max(a.P.X, b.P.X);
  double h = std::min(a.P.Y + a.S.H, b.P.Y + b.S.H) - std::max(a.P.Y, b.P.Y);
  // Frames that only touch give a zero width or height and so no area.
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace tavi
