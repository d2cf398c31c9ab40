// An in-memory desktop for tests and benchmarks.
//
// Implements every call of the seam without a screen: objects live in a
// table, every call is appended to `calls` as one line of text ("name ref
// args"), and a test drives time, ticks, the mouse, menus, the hot key,
// dialogs and page messages through the methods under "Driving".
//
// Implements: all of Platform. Does not: draw, play sound, or run a real
// loop (`run` returns at once unless a script is set with `onRun`).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavi {

class HeadlessPlatform final : public Platform {
 public:
  enum class Kind {
    Panel,
    View,
    ColorPanel,
    BroadcastPanel,
    CardWindow,
    CardWebView,
    SettingsWindow,
    WebView,
    Image,
    Sound,
    Timer,
    Hotkey
  };

  struct Object {
    Kind kind = Kind::Panel;
    ViewKind viewKind = ViewKind::ImageView;
    Ref view = 0;   // a panel's view, a window's web view
    Ref owner = 0;  // a view's panel
    Rect frame;
    Color background;
    Ref image = 0;
    std::string path;   // images and sounds
    std::string title;  // windows
    std::string html;   // cards
    std::string baseURL;
    CardContent content;  // cards
    BroadcastPanelLayout broadcast;
    SettingsWindowOptions settings;
    bool visible = false;
    bool key = false;
    bool ignoresMouse = false;
    bool closed = false;
    bool released = false;
    bool playing = false;
    float volume = 1;
    std::vector<std::string> scripts;  // web views: evaluated scripts
    bool pageLoaded = false;           // the settings web view: holds its page
    std::string pageURL;               // ... loaded from this address
  };

  HeadlessPlatform();

  // Platform.
  std::optional<std::string> open() override;
  void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
  std::optional<std::string> executablePath() override { return executable; }
  double now() override { return time; }
  void beginTickScope() override;
  void endTickScope() override;
  std::optional<Rect> mainScreenVisibleFrame() override { return screen; }
  Point mouseLocation() override { return mouse; }
  std::vector<Monitor> monitors() override { return monitorList; }
  std::optional<Rect> activeFullScreenFrame() override { return fullScreen; }
  DesktopCapabilities capabilities(bool checkSound) override;
  void watchSurfaces(bool on) override { surfacesWatched = on; }
  std::vector<Surface> surfaces() override { return surfacesWatched ? surfaceList : std::vector<Surface>{}; }
  std::optional<double> idleSeconds() override {
    ++idleQueries;
    if (!lastInputAt) return std::nullopt;
    return time - *lastInputAt;
  }
  bool sessionActive() override { return active; }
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
  void unloadSettingsPage(Ref window) override;
  void loadSettingsPage(Ref window, const std::string& fragment) override;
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

  // Settings a test may change before start-up.
  std::optional<std::string> openError;  // `open` fails with this
  std::optional<std::string> executable = "/opt/tavi/bin/tavi";
  std::optional<Rect> screen = Rect{{0, 0}, {1280, 800}};
  // Fake monitors; empty: the desktop tells only of `screen`.
  std::vector<Monitor> monitorList;
  // The active window's frame while it is full screen.
  std::optional<Rect> fullScreen;
  // Windows under the cat, bottom to top; reported only while watched.
  std::vector<Surface> surfaceList;
  bool surfacesWatched = false;
  // When the user last gave input, on the `time` scale (nothing: the idle
  // time is unknown), how often the idle time was asked, and whether the
  // session is unlocked and in front.
  std::optional<double> lastInputAt;
  int idleQueries = 0;
  bool active = true;
  DesktopCapabilities desktop;
  Point mouse;
  double time = 1000;  // monotonic seconds
  bool hotkeyAvailable = true;
  // Images and sounds load only from files that exist, unless this is set.
  bool loadEverything = false;
  std::function<void()> onRun;
  // Called inside performWindowDrag; it may move the panel and tick.
  std::function<void(Ref panel)> dragHandler;
  // Answers of the next save and open panels (nothing: cancelled).
  std::optional<std::string> savePanelAnswer;
  std::optional<std::string> openPanelAnswer;

  // What happened.
  std::vector<std::string> calls;
  std::map<Ref, Object> objects;
  std::vector<MenuEntry> menuEntries;
  std::string menuTitle;
  std::string statusTitle;
  std::vector<std::string> openedURLs;
  bool openURLAnswer = true;  // what openURL reports: whether a browser took the link
  std::vector<std::string> savePanelNames;
  int openPanels = 0;
  int statusMenuPopUps = 0;
  int activations = 0;
  int tickScopesOpen = 0;
  double timerInterval = 0;
  Ref timer = 0;
  bool timerValid = false;
  bool terminated = false;
  bool recordCalls = true;

  // Driving.
  Delegate* delegate() const { return delegate_; }
  // Moves time forward by one timer interval (or `dt`) and fires the timer.
  void fireTimer(std::optional<double> dt = std::nullopt);
  void fireTimer(int count, double dt);
  void chooseMenu(MenuAction action);
  void pressHotkey();
  void pressMouse(int clickCount);
  void rightClick();
  void postMessage(const ScriptMessage& message);
  // Posts `body` as a string from the main frame of the settings page.
  void postString(const std::string& body);
  NavigationPolicy navigate(const std::string& scheme, const std::string& host, const std::string& url = "");
  bool clickClose(Ref window);
  void reopen();
  // The settings page goes unasked, as when a desktop's page process ends;
  // its window hides.
  void losePage();
  // Tells the core that `monitorList` or `fullScreen` changed.
  void changeDesktop();

  // Queries.
  Object& object(Ref ref);
  const Object* find(Ref ref) const;
  Ref settingsWebView = 0;
  Ref settingsWindow = 0;
  // Scripts evaluated in the settings page so far.
  const std::vector<std::string>& settingsScripts();
  // Calls whose text starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  std::size_t liveObjects(Kind kind) const;

 private:
  Ref make(Object o);
  // Builds the line only when recording, so benchmarks with recording off
  // measure the core and not the recorder.
  template <class Line>
  void record(Line&& line) {
    if (recordCalls) calls.push_back(line());
  }
  Delegate* delegate_ = nullptr;
  Ref next_ = 1;
};

std::string describe(Rect r);

}  // namespace tavi
