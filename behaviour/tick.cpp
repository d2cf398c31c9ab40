#include "behaviour/tick.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "behaviour/activity.h"
#include "behaviour/away.h"
#include "behaviour/floor.h"
#include "behaviour/running_time.h"
#include "behaviour/trails.h"
#include "broadcast/broadcast_panel.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/tick_timer.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "studio/pixel_behavior.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_saves.h"

namespace tavi {
namespace {

// A stalled timer slows the animation down instead of making it jump.
constexpr double kMaxFrameInterval = 0.1;
constexpr double kFootprintSpacing = 0.36;
constexpr int kFocusSprite = kSleepSprite;

// Temporaries the desktop makes during one tick are freed when it ends,
// whichever way the tick leaves.
class TickScope {
 public:
  explicit TickScope(Platform& p) : p_(p) { p_.beginTickScope(); }
  ~TickScope() { p_.endTickScope(); }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

 private:
  Platform& p_;
};

enum class Motion { Stay, Walk, Hop, Follow, Peek };
// How the sprite is chosen: a fixed number, or one of the animated rules.
enum class Look { Fixed, Walking, Box, Sleep };
enum class Extra { None, Footprints, Yarn, Butterfly };

struct Activity {
  std::string_view Key;
  Motion Move;
  Look Sprite;
  int Number;  // for Look::Fixed
  Extra Then;
};

constexpr Activity kActivities[] = {
    {"roam", Motion::Walk, Look::Walking, 0, Extra::None},
    {"footprints", Motion::Walk, Look::Walking, 0, Extra::Footprints},
    {"yarn", Motion::Walk, Look::Walking, 0, Extra::Yarn},
    {"push", Motion::Walk, Look::Walking, 0, Extra::Yarn},
    {"mouse", Motion::Follow, Look::Walking, 0, Extra::None},
    {"pounce", Motion::Hop, Look::Fixed, kPounceSprite, Extra::None},
    {"butterfly", Motion::Hop, Look::Fixed, kPounceSprite, Extra::Butterfly},
    {"box", Motion::Stay, Look::Box, 0, Extra::None},
    {"pet", Motion::Stay, Look::Fixed, kPettedSprite, Extra::None},
    {"notes", Motion::Stay, Look::Fixed, kPettedSprite, Extra::None},
    {"peek", Motion::Peek, Look::Fixed, kPeekSprite, Extra::None},
    {"tail", Motion::Stay, Look::Fixed, kTailSprite, Extra::None},
    {"roll", Motion::Stay, Look::Fixed, kRollSprite, Extra::None},
    {"groom", Motion::Stay, Look::Fixed, kGroomSprite, Extra::None},
    {"sleep", Motion::Stay, Look::Sleep, 0, Extra::None},
    {"stretch", Motion::Stay, Look::Fixed, kStretchSprite, Extra::None},
};
// Everything else ("photos", the empty key) rests where it is.
constexpr Activity kResting = {"", Motion::Stay, Look::Fixed, kRestingSprite, Extra::None};

const Activity& activityFor(std::string_view mode) {
  for (const Activity& a : kActivities) {
    if (a.Key == mode) return a;
  }
  return kResting;
}

// To the right at the starting height; off the right edge it comes back in
// at the left.
void walk(AppState& s, double dt, double side) {
  const Bounds& b = s.pet.screenBounds;
  Point p = s.pet.petPos;
  p.X += 34 * dt;
  if (p.X > b.X + b.W - side) p.X = b.X;
  p.Y = clamp(s.activity.anchor.Y, b.Y, b.Y + b.H - side);
  movePet(s, p);
}

// Sways around the starting point and bounces, never below it.
Point hopOffset(double t) { return Point{70 * std::sin(1.5 * t), 55 * std::fabs(std::sin(2 * t))}; }

void hop(AppState& s, double t) {
  Point d = hopOffset(t);
  movePet(s, Point{s.activity.anchor.X + d.X, s.activity.anchor.Y + d.Y});
}

// Closes a share of the remaining distance each tick, so it never
// overshoots; the target keeps the whole cat on screen.
void follow(AppState& s, double dt, double side) {
  Point pointer = s.platform.mouseLocation();
  auto [tx, ty] = s.pet.screenBounds.Clip(pointer.X - 0.5 * side, pointer.Y - 0.5 * side, side);
  double k = std::min(1.0, 3 * dt);
  Point p = s.pet.petPos;
  p.X += (tx - p.X) * k;
  p.Y += (ty - p.Y) * k;
  movePet(s, p);
}

void move(AppState& s, Motion m, double dt, double t, double side) {
  switch (m) {
    case Motion::Stay:
      return;
    case Motion::Walk:
      walk(s, dt, side);
      return;
    case Motion::Hop:
      hop(s, t);
      return;
    case Motion::Follow:
      follow(s, dt, side);
      return;
    case Motion::Peek:
      movePet(s, Point{s.pet.petPos.X, s.pet.screenBounds.Y});
      return;
  }
}

int spriteFor(const Activity& a, double t) {
  switch (a.Sprite) {
    case Look::Fixed:
      return a.Number;
    case Look::Walking:
      return kFirstWalkingSprite + static_cast<int>(wholePeriods(t, 7) % kWalkingSprites);
    case Look::Box:
      return wholePeriods(t, 1.3) % 2 == 0 ? kBoxSprite : kBoxOtherSprite;
    case Look::Sleep:
      return reached(t, 1.5) ? kSleepSprite : kDozingSprite;
  }
  return kRestingSprite;
}

void extras(AppState& s, Extra e, double side) {
  double x = s.pet.petPos.X;
  double y = s.pet.petPos.Y;
  switch (e) {
    case Extra::None:
      return;
    case Extra::Footprints:
      if (s.activity.clock - s.activity.lastTrailAt > kFootprintSpacing + kTimeSlack) {
        addTrail(s);
        s.activity.lastTrailAt = s.activity.clock;
      }
      return;
    case Extra::Yarn:
      drawToy(s, kYarnSprite, kYarnSide, x + side + 12, y);
      return;
    case Extra::Butterfly:
      drawToy(s, kButterflySprite, kButterflySide, x + side + 8, y + 0.7 * side);
      return;
  }
}

// Everything after the broadcast and prop steps, inside the tick's scope.
void tickPet(AppState& s) {
  double now = s.platform.now();
  double dt = std::min(now - s.tick.lastTick, kMaxFrameInterval);
  markTick(s, now);
  if (!s.run.running || s.shell.dragging) return;

  // Focus mode freezes the cat where it stands: no running time passes, so
  // the activity resumes unchanged when focus ends.
  if (prefTrue(s.studio.pixelPrefs, "focus")) {
    if (s.activity.currentSound) s.platform.stop(s.activity.currentSound);
    drawCat(s, kFocusSprite);
    restartReminders(s);
    return;
  }

  tickAway(s);
  std::string reminder = pixelReminder(s, dt);
  if (!reminder.empty()) showReminder(s, reminder);

  s.activity.clock += dt;
  s.activity.modeElapsed += dt;
  expireTrails(s);

  if (s.activity.mode != "idle" && reached(s.activity.modeElapsed, s.activity.modeLength)) {
    s.activity.mode = "idle";
    s.platform.orderOut(s.pet.toyPanel);
    syncUI(s);
  }
  if (s.activity.mode == "idle") {
    if (reached(s.activity.clock, s.activity.nextActivityAt)) {
      readBounds(s);
      startMode(s, nextKey(s.random, s.activity.lastMode, s.currentConfig));
    }
    // A newly started activity is first drawn on the next tick.
    drawCat(s, settleOnFloor(s, dt, false) ? kFallingSprite : kRestingSprite);
    return;
  }

  const Activity& a = activityFor(s.activity.mode);
  double side = static_cast<double>(s.currentConfig.Size);
  double t = s.activity.modeElapsed;
  // Falling, the cat does nothing else until it lands.
  if (settleOnFloor(s, dt, a.Move == Motion::Hop || a.Move == Motion::Follow)) {
    drawCat(s, kFallingSprite);
    return;
  }
  move(s, a.Move, dt, t, side);
  if (a.Move == Motion::Walk) walkOnFloor(s);
  extras(s, a.Then, side);
  drawCat(s, spriteFor(a, t));
}

}  // namespace

void continueFromHere(AppState& s) {
  s.activity.anchor = s.pet.petPos;
  if (activityFor(s.activity.mode).Move != Motion::Hop) return;
  // Mid-hop: the sway goes on from this very place, and so does the bounce,
  // its base kept on the visible area; a cat on the floor bounces from the
  // ground it stands on.
  Point d = hopOffset(s.activity.modeElapsed);
  s.activity.anchor.X -= d.X;
  if (!floorOn(s)) s.activity.anchor.Y = std::max(s.pet.screenBounds.Y, s.activity.anchor.Y - d.Y);
}

void tick(AppState& s) {
  noteTickRunning(s);
  // Hidden for a full-screen window, or behind a locked screen: nothing
  // moves, shows or plays, and the timer may sleep; studio saves in flight
  // still finish.
  if (s.around.quietForFullScreen || s.around.sessionPaused) {
    markTick(s, s.platform.now());
    tickStudioSaves(s);
    restTick(s, studioSavesPending(s));
    return;
  }
  tickMacBroadcast(s);
  tickPixelProps(s);
  tickStudioSaves(s);
  {
    TickScope scope(s.platform);
    tickPet(s);
  }
  restTick(s, s.broadcast.broadcastPanel != 0 || studioSavesPending(s));
}

}  // namespace tavi
