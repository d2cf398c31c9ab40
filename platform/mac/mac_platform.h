// The Mac desktop: AppKit, WebKit and Carbon driven through the object
// runtime by name (bridge.h), with the callbacks arriving through the two
// registered classes (classes.h).
//
// The same sources also run on Linux against GCC's Objective-C runtime and
// GNUstep, which stands in for AppKit there. What GNUstep lacks is noted
// where it matters: no WebKit (web views are nil, so messages to them do
// nothing), no Carbon (no hot key), no status bar on X11, no
// `performWindowDragWithEvent:` (a drag loop of our own stands in), and no
// per-pixel transparency without a compositing manager.
//
// Implements: all of Platform. Main thread only.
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
  void openURL(const std::string& url) override;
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
  void dragByEvents(Id panel, Id event);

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
