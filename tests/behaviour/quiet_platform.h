// A desktop that does nothing and remembers nothing, so that measuring a tick
// on it measures the core alone: no drawing, no recording, no allocation.
#pragma once

#include "core/config.h"
#include "core/random.h"
#include "core/state.h"
#include "pet/pet.h"
#include "platform/platform.h"

namespace tavi::testing {

// Every override returns a constant, an empty value or a fresh handle, and keeps no record of
// calls. Tests move time and the pointer by writing the public fields directly.
class QuietPlatform final : public Platform {
 public:
  // Starts at 1000 and changes only when a test adds to it; now() reports it as is, so each tick
  // sees exactly the step the test chose.
  double time = 1000;
  Point mouse;
  Rect screen{{0, 0}, {1280, 800}};

  std::optional<std::string> open() override { return std::nullopt; }
  void setDelegate(Delegate*) override {}
  std::optional<std::string> executablePath() override { return std::nullopt; }
  double now() override { return time; }
  void beginTickScope() override {}
  void endTickScope() override {}
  // Served as the main screen's visible frame, while monitors() reports none.
  std::optional<Rect> mainScreenVisibleFrame() override { return screen; }
  Point mouseLocation() override { return mouse; }
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Rect> activeFullScreenFrame() override { return std::nullopt; }
  DesktopCapabilities capabilities(bool) override { return {}; }
  Ref loadImage(const std::string&) override { return next(); }
  Ref loadSound(const std::string&) override { return next(); }
  void setVolume(Ref, float) override {}
  void play(Ref) override {}
  void stop(Ref) override {}
  // The panel takes the lower of two consecutive handles and the view the next, for example 5 and
  // 6.
  PanelAndView makePanel(ViewKind, Rect) override {
    Ref p = next();
    return {p, next()};
  }
  Ref makeColorPanel(Rect, Color) override { return next(); }
  Ref makeBroadcastPanel(const BroadcastPanelLayout&) override { return 0; }
  WindowAndWebView makeCardWindow(const CardOptions&) override {
    Ref w = next();
    return {w, next()};
  }
  WindowAndWebView createSettingsWindow(const SettingsWindowOptions&) override {
    Ref w = next();
    return {w, next()};
  }
  void setImage(Ref, Ref) override {}
  void setFrame(Ref, Rect) override {}
  void setFrameOrigin(Ref, Point) override {}
  // Answers an empty rect whatever setFrame was given, since the setters store nothing.
  Rect frame(Ref) override { return {}; }
  void setIgnoresMouseEvents(Ref, bool) override {}
  void orderFrontRegardless(Ref) override {}
  void makeKeyAndOrderFront(Ref) override {}
  void orderOut(Ref) override {}
  bool isVisible(Ref) override { return false; }
  void close(Ref) override {}
  void release(Ref) override {}
  void performWindowDrag(Ref) override {}
  void evaluateJavaScript(Ref, const std::string&) override {}
  void activate() override {}
  void buildMenus(const std::string&, const std::vector<MenuEntry>&, const std::string&) override {}
  void setStatusTitle(const std::string&) override {}
  void popUpStatusMenu(Ref) override {}
  Ref installHotkey() override { return next(); }
  std::optional<std::string> runSavePanel(const std::string&) override { return std::nullopt; }
  std::optional<std::string> runOpenPanel() override { return std::nullopt; }
  bool openURL(const std::string&) override { return true; }
  // Hands back a handle but never fires; the tests call tick() themselves.
  Ref startRepeatingTimer(double) override { return next(); }
  void invalidateTimer(Ref) override {}
  void run() override {}
  void terminate() override {}

 private:
  // next_ starts at 1, so every handle from next() is nonzero and distinct; makeBroadcastPanel
  // alone answers 0.
  Ref next() { return next_++; }
  Ref next_ = 1;
};

}  // namespace tavi::testing

namespace tavi::testing {

// A program set up as start-up leaves it, but running, and without the
// settings window, the menus or the broadcast fetcher. `Desktop` is the quiet
// desktop when only the core should count, or the headless one.
template <class Desktop>
struct BareApp {
  // The order of steps matters. The defaults supply the pet's size before makePet reads it, and
  // readBounds runs before screenBounds is read. lastTick is taken from now() so the first tick
  // measures only its own step, 0.04 s, not the 1000 s since time zero.
  BareApp() {
    s.currentConfig = materialiseDefaults();
    for (Ref& image : s.pet.catImages) image = platform.loadImage("");
    readBounds(s);
    // Stands the cat 65 % across the bounds, at their bottom edge: bounds at X 0 with W 1000 give
    // x = 650.
    s.pet.petPos = Point{s.pet.screenBounds.X + 0.65 * s.pet.screenBounds.W, s.pet.screenBounds.Y};
    PanelAndView pet = makePet(s, ViewKind::CatView, static_cast<int>(s.currentConfig.Size));
    s.pet.petPanel = pet.Panel;
    s.pet.petView = pet.View;
    PanelAndView toy = makePet(s, ViewKind::ImageView, 32);
    s.pet.toyPanel = toy.Panel;
    s.pet.toyView = toy.View;
    s.tick.lastTick = platform.now();
    s.run.running = true;
  }

  // Declared before s, so platform and random are built before s takes them. Seed 1 fixes the
  // random sequence.
  Desktop platform;
  Random random{1};
  AppState s{platform, random};
};

using QuietApp = BareApp<QuietPlatform>;

}  // namespace tavi::testing
