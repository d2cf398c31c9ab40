// The Mac desktop: AppKit, WebKit and Carbon driven through the object
// runtime by name (bridge.h), with the callbacks arriving through the two
// registered classes (classes.h). Main thread only.
//
// Implements all of Platform on a Mac: pet, toy, prop and footprint panels,
// the broadcast panel, card and settings windows with their web views, the
// main menu, the status item and its menu, the F2 hot key (Carbon, opened
// at run time), sounds, save and open panels, the timer in the common
// run-loop modes, and the end of the process through the application's
// terminate (applicationWillTerminate: reaches the core first, however the
// application was told to quit).
//
// Lacks on a Mac: nothing of Platform; the Carbon hot key is refused only
// where the system refuses F2.
//
// The same sources run on Linux against GCC's Objective-C runtime with
// GNUstep standing in for AppKit (`tavi-gnustep`). There it lacks:
// - WebKit: no settings page or card content (web views are nil, so every
//   message to them does nothing; the windows still open and close);
// - Carbon: no hot key;
// - the status item: X11 has no status bar, so the status title is unseen
//   and the status menu is reached only from a right click on the pet;
// - performWindowDragWithEvent: a drag loop of our own (`dragByEvents`)
//   moves the pet instead;
// - per-pixel transparency without a compositing manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/mac/bridge.h"
#include "platform/mac/classes.h"
#include "platform/platform.h"

namespace tavi::mac {

struct MacOptions {
  // Opened in order by `open`, lazily bound and globally visible; the first
  // that cannot be opened ends start-up with the loader's message.
  std::vector<std::string> frameworks;
  // Opened by `installHotkey`; when it cannot be, there is no hot key.
  std::string carbon;
};

// Cocoa and WebKit on a Mac; the GNUstep GUI library elsewhere.
MacOptions defaultMacOptions();

class MacPlatform final : public Platform {
 public:
  explicit MacPlatform(MacOptions options = defaultMacOptions());
  ~MacPlatform() override;
  MacPlatform(const MacPlatform&) = delete;
  MacPlatform& operator=(const MacPlatform&) = delete;

  std::optional<std::string> open() override;
  void setDelegate(Delegate* delegate) override;
  std::optional<std::string> executablePath() override;
  double now() override;
  void beginTickScope() override;
  void endTickScope() override;
  std::optional<Rect> mainScreenVisibleFrame() override;
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Rect> activeFullScreenFrame() override { return std::nullopt; }
  DesktopCapabilities capabilities(bool checkSound) override;
  Point mouseLocation() override;
  Ref loadImage(const std::string& path) override;
  Ref loadSound(const std::string& path) override;
  void setVolume(Ref sound, float volume) override;
  void play(Ref sound) override;
  void stop(Ref sound) override;
  PanelAndView makePanel(ViewKind kind, Rect contentRect) override;
  Ref makeColorPanel(Rect contentRect, Color background) override;
  Ref makeBroadcastPanel(const BroadcastPanelLayout& options) override;
  WindowAndWebView makeCardWindow(const CardOptions& options) override;
  WindowAndWebView createSettingsWindow(const SettingsWindowOptions& options) override;
  void setImage(Ref view, Ref image) override;
  void setFrame(Ref window, Rect frame) override;
  void setFrameOrigin(Ref window, Point origin) override;
  Rect frame(Ref window) override;
  void setIgnoresMouseEvents(Ref window, bool ignores) override;
  void orderFrontRegardless(Ref window) override;
  void makeKeyAndOrderFront(Ref window) override;
  void orderOut(Ref window) override;
  bool isVisible(Ref window) override;
  void close(Ref window) override;
  void release(Ref object) override;
  void performWindowDrag(Ref panel) override;
  void evaluateJavaScript(Ref webView, const std::string& script) override;
  void activate() override;
  void buildMenus(const std::string& menuTitle, const std::vector<MenuEntry>& entries,
                  const std::string& statusTitle) override;
  void setStatusTitle(const std::string& title) override;
  void popUpStatusMenu(Ref atView) override;
  Ref installHotkey() override;
  std::optional<std::string> runSavePanel(const std::string& suggestedName) override;
  std::optional<std::string> runOpenPanel() override;
  bool openURL(const std::string& url) override;
  Ref startRepeatingTimer(double intervalSeconds) override;
  void invalidateTimer(Ref timer) override;
  void run() override;
  void terminate() override;

  // For tests and tools: the bridge, and what start-up made.
  Bridge& bridge() { return bridge_; }
  Id application() const { return app_; }
  Id delegateObject() const { return delegateObject_; }
  Id appMenu() const { return appMenu_; }
  Id statusMenu() const { return statusMenu_; }
  Id statusItem() const { return statusItem_; }
  // The run-loop mode the timer is added in.
  Id runLoopMode();

 private:
  void startApplication();
  void item(Id menu, const std::string& title, const char* action, const std::string& key);
  Id label(const LabelLayout& options);
  Id color(const Color& c);
#if defined(TAVI_GNU_RUNTIME)
  // GNUstep has no performWindowDragWithEvent:; this loop stands in.
  void dragByEvents(Id panel, Id event);
#endif

  MacOptions options_;
  Bridge bridge_;
  Receiver receiver_;
  RegisteredClasses classes_;
  bool opened_ = false;
  Id outerPool_ = nil;
  std::vector<Id> tickPools_;
  Id app_ = nil;
  Id delegateObject_ = nil;
  Id appMenu_ = nil;
  Id statusMenu_ = nil;
  Id statusItem_ = nil;
  bool hotkeyInstalled_ = false;
};

}  // namespace tavi::mac
