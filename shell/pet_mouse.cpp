/*
 * Handles presses on the pet's window: a double click opens the settings, while a single press
 * shows the pick-up picture and runs the desktop's window drag. Once the drag returns, the cat is
 * settled where it was dropped, clipped to its monitor's visible area, and drawn resting.
 */
#include "shell/pet_mouse.h"

#include "behaviour/sound.h"
#include "core/files.h"
#include "pet/pet.h"
#include "settings/settings_window.h"

namespace tavi {

void petMouseDown(AppState& s, int clickCount) {
  if (clickCount >= 2) {
    showSettings(s);
    return;
  }
  if (isEnabled(s.currentConfig, "pet")) playSound(s, "purr");
  s.shell.dragging = true;
  Ref pickup = s.platform.loadImage(joinPath(s.resourcesDir, "assets/pixel-pickup.png"));
  s.platform.setImage(s.pet.petView, pickup);
  s.platform.performWindowDrag(s.pet.petPanel);
  Rect frame = s.platform.frame(s.pet.petPanel);
  double size = static_cast<double>(s.currentConfig.Size);
  // Dropped on another monitor, the cat lives there from now on.
  moveCatHome(s, Point{frame.P.X + frame.S.W / 2, frame.P.Y + frame.S.H / 2});
  // Clipping comes after moveCatHome, so a drop on another monitor is kept inside that monitor's
  // bounds, not the old one's.
  auto [x, y] = s.pet.screenBounds.Clip(frame.P.X, frame.P.Y, size);
  movePet(s, Point{x, y});
  s.shell.dragging = false;
  redrawCat(s);
  drawCat(s, kRestingSprite);
  s.platform.release(pickup);
}

void petRightMouseDown(AppState& s) { s.platform.popUpStatusMenu(s.pet.petView); }

}  // namespace tavi
