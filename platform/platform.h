// The one seam between TaVi's portable core and a desktop.
//
// Everything the core asks of the desktop goes through `Platform`, and
// everything the desktop tells the core arrives through `Delegate`. Both are
// used on the main thread only; the broadcast fetcher never touches them.
//
// Coordinates are screen points with the origin at the lower-left corner of
// the main screen and y growing upward; backends convert to their own.
// Objects are opaque references (`Ref`); 0 means none, and every operation on
// 0 does nothing and yields a zero value, so callers need not test first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavi {

using Ref = std::uint64_t;

struct Point {
  double X = 0;
  double Y = 0;
};

struct Size {
  double W = 0;
  double H = 0;
};

struct Rect {
  Point P;
  Size S;
};

struct Color {
  double R = 0;
  double G = 0;
  double B = 0;
  double A = 1;
};

// What fills a borderless panel made by `makePanel`.
enum class ViewKind {
  CatView,    // the pet: an image view that receives mouse presses
  ImageView,  // a plain image view (toy, props)
};

enum class MenuAction { ShowSettings, Toggle, CloseMedia, Support, Quit };

struct MenuEntry {
  std::string Title;  // empty for a separator
  MenuAction Action = MenuAction::ShowSettings;
  std::string Key;  // key equivalent, may be empty
  bool Separator = false;
};

struct PanelAndView {
  Ref Panel = 0;
  Ref View = 0;
};

struct SettingsWindowOptions {
  std::string Title;
  Size ContentSize;
  Size MinSize;
  std::string PagePath;        // absolute path of index.html
  std::string ReadAccessPath;  // directory the page may read
  std::string HandlerName;     // script message handler, "tavi"
};

struct WindowAndWebView {
  Ref Window = 0;
  Ref WebView = 0;
};

// What a card shows, as plain parts, for a desktop that draws cards itself
// instead of showing their `Html`; both say the same.
struct CardContent {
  enum class Direction {
    FirstStrong,  // the text's first strong letter decides (a note: the user's own may be either language)
    RightToLeft,  // a reminder
  };
  std::string Text;  // a note or reminder, never markup; empty on a photo card
  Direction TextDirection = Direction::FirstStrong;
  // A line feed starts a new line (notes); otherwise it is white space like any other.
  bool LineFeedsBreak = false;
  std::string PhotoPath;             // absolute; empty on text cards
  std::vector<std::string> Credits;  // the lines under the photo, in order
};

struct CardOptions {
  std::string Title;
  Rect Frame;
  std::int64_t Level = 3;
  std::string Html;
  std::string BaseURL;  // file URL of the resources directory, ending in '/'
  CardContent Content;
};

struct LabelLayout {
  std::string Text;
  Rect Frame;
  double FontSize = 13;
};

// The owner-broadcast panel, laid out in the panel's own coordinates
// (origin bottom-left). All texts are plain text, never markup.
struct BroadcastPanelLayout {
  Size ContentSize;
  Color Background;
  std::int64_t Level = 3;
  LabelLayout Heading;
  LabelLayout Title;
  Rect TextAreaFrame;  // scrolling, vertical scroller, no background
  Rect TextFrame;      // inside the text area
  std::string Text;    // not editable, selectable, centred
  double TextFontSize = 13;
  Rect ButtonFrame;
  std::string ButtonTitle;  // pressing it calls Delegate::closeBroadcast
};

// A script message as the web view delivered it.
struct ScriptMessage {
  bool IsMainFrame = false;
  bool BodyIsString = false;
  std::string Body;  // UTF-8; meaningful only when BodyIsString
};

struct NavigationRequest {
  std::string Scheme;  // empty when the URL has none
  std::string Host;    // empty when the URL has none
  std::string URL;
};

enum class NavigationPolicy { Cancel = 0, Allow = 1 };

// One monitor as the desktop arranges it, in the seam's coordinates.
struct Monitor {
  std::string Name;  // the connector ("HDMI-1"); empty when the desktop does not say
  Rect Frame;        // the whole monitor
  Rect WorkArea;     // without the desktop's panels and docks
  bool Primary = false;
  int Scale = 1;  // device pixels per point
};

// A window the cat may stand on: its frame with the window manager's
// decorations, and an identity that stays while the window lives.
struct Surface {
  std::uint64_t Id = 0;
  Rect Frame;
};

// What this desktop offers the program, as the backend found it.
struct DesktopCapabilities {
  // How the transparent parts of the cat's windows are shown: blended by a
  // compositor, cut to the picture's outline, or drawn as a box.
  enum class TransparencyKind { Compositor, Shaped, None };
  // Where the status item lives: a StatusNotifier host (a panel's indicator
  // area, or the menu bar), an old-style system tray, or nowhere.
  enum class StatusItemKind { StatusNotifier, Tray, None };
  // The F2 key: ours, held by another program, or impossible here.
  enum class HotkeyState { Ours, Taken, Unavailable };
  // The session and the road the program takes through it: X11; a Wayland
  // session run through XWayland because its compositor offers no
  // layer-shell, or because TAVI_BACKEND=x11 chose it; natively on Wayland
  // with the floating windows as layer surfaces.
  enum class SessionKind { X11, XWayland, XWaylandChosen, Wayland, Other };

  TransparencyKind Transparency = TransparencyKind::None;
  StatusItemKind StatusItem = StatusItemKind::None;
  HotkeyState Hotkey = HotkeyState::Unavailable;
  // Whether sounds reach a working output; asked only when `checkSound`
  // was set, since asking may load the sound system.
  bool SoundChecked = false;
  bool SoundOutput = false;
  std::string SoundSink;  // what plays the sounds, when there is one
  SessionKind Session = SessionKind::Other;
  double Scale = 1;  // device pixels per point of the screen
  // Whether the window manager tells which windows the cat may stand on;
  // without it the floor is the bottom of the work area.
  bool WindowSurfaces = false;
  // Whether the time since the user's last input can be known.
  bool IdleTime = false;
};

// The core's side of the seam: the desktop calls these on the main thread.
class Delegate {
 public:
  virtual ~Delegate() = default;
  virtual void closeBroadcast() = 0;
  virtual void tick() = 0;
  virtual void menuAction(MenuAction action) = 0;
  // Answers false to keep the window (the settings window is only hidden).
  virtual bool windowShouldClose(Ref window) = 0;
  virtual void reopen() = 0;
  virtual void scriptMessage(Ref webView, const ScriptMessage& message) = 0;
  virtual NavigationPolicy decideNavigation(Ref webView, const NavigationRequest& request) = 0;
  virtual void mouseDown(int clickCount) = 0;
  virtual void rightMouseDown() = 0;
  virtual void hotkey() = 0;
  // The monitors, the active window or its full-screen state, the windows
  // under the cat or the session's state changed.
  virtual void desktopChanged() = 0;
  // The desktop is about to end the process, however it was asked to (the
  // program's own Quit, the Dock, a log-out); the process may end as soon
  // as this returns. Desktops whose `run` returns instead need not call it.
  virtual void willTerminate() = 0;
  // The settings window's page went without the core's word (its process
  // ended); a desktop that keeps the page in-process never calls this.
  virtual void settingsPageGone(Ref /*window*/) {}
};

// The desktop's side of the seam.
class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the desktop. Returns the error line to print when that is
  // impossible (no display, a framework that cannot be opened); nothing is
  // created then.
  virtual std::optional<std::string> open() = 0;
  virtual void setDelegate(Delegate* delegate) = 0;
  // Absolute path of the running executable, when the system tells it.
  virtual std::optional<std::string> executablePath() = 0;

  // Monotonic time in seconds; only differences are meaningful.
  virtual double now() = 0;
  // Brackets one frame tick, so temporaries the desktop makes during it are
  // freed at its end.
  virtual void beginTickScope() = 0;
  virtual void endTickScope() = 0;

  // Screen and pointer.
  virtual std::optional<Rect> mainScreenVisibleFrame() = 0;
  virtual Point mouseLocation() = 0;
  // Every monitor; empty when the desktop tells only of the main screen.
  virtual std::vector<Monitor> monitors() = 0;
  // The frame of the active window while it is full screen.
  virtual std::optional<Rect> activeFullScreenFrame() = 0;
  // Read anew on every call, so it tells what holds now.
  virtual DesktopCapabilities capabilities(bool checkSound) = 0;
  // The windows the cat may stand on (normal, shown, on the current
  // workspace, not the program's own), bottom to top, while watched; a
  // change reaches the core as Delegate::desktopChanged. Desktops that
  // cannot tell report none.
  virtual void watchSurfaces(bool /*on*/) {}
  virtual std::vector<Surface> surfaces() { return {}; }
  // Seconds since the user last touched a key or the pointer; nothing when
  // the desktop cannot tell.
  virtual std::optional<double> idleSeconds() { return std::nullopt; }
  // False while the screen is locked or another session is in front; a
  // change reaches the core as Delegate::desktopChanged.
  virtual bool sessionActive() { return true; }

  // Images and sounds.
  virtual Ref loadImage(const std::string& path) = 0;
  virtual Ref loadSound(const std::string& path) = 0;
  virtual void setVolume(Ref sound, float volume) = 0;
  virtual void play(Ref sound) = 0;
  virtual void stop(Ref sound) = 0;

  // Borderless, transparent, shadowless panels at the floating level that do
  // not hide when the application is inactive and are not released when
  // closed; their image is scaled with nearest-neighbour. Not shown yet.
  virtual PanelAndView makePanel(ViewKind kind, Rect contentRect) = 0;
  // A small coloured panel (footprints): floating, no shadow, transparent to
  // the mouse, not released when closed. Not shown yet.
  virtual Ref makeColorPanel(Rect contentRect, Color background) = 0;
  // Returns 0 when the panel cannot be made. Not shown yet.
  virtual Ref makeBroadcastPanel(const BroadcastPanelLayout& options) = 0;
  // A titled, closable card window showing `Html` in a web view whose
  // navigations the delegate decides, or drawing `Content` itself (then the
  // web view's reference is 0). A card never takes the keyboard focus from
  // the window the user works in. Not shown yet.
  virtual WindowAndWebView makeCardWindow(const CardOptions& options) = 0;
  // The settings window with its web view, page load started and centred.
  // Not shown yet.
  virtual WindowAndWebView createSettingsWindow(const SettingsWindowOptions& options) = 0;

  // Drops the settings window's page and everything behind it (web view,
  // web process), to bring it back with `loadSettingsPage`; the window and
  // the web view's reference stay. A desktop that keeps pages cheaply may
  // ignore both.
  virtual void unloadSettingsPage(Ref /*window*/) {}
  // Loads the page of `createSettingsWindow` again, with `fragment` ("" or
  // "#...") after its address.
  virtual void loadSettingsPage(Ref /*window*/, const std::string& /*fragment*/) {}
  // The language the page speaks ("en", "fa"), told before each showing: a
  // desktop whose window appears before its page may say in it, in that
  // language, that the page is on its way.
  virtual void setSettingsLanguage(const std::string& /*language*/) {}

  // Window operations.
  virtual void setImage(Ref view, Ref image) = 0;
  virtual void setFrame(Ref window, Rect frame) = 0;
  virtual void setFrameOrigin(Ref window, Point origin) = 0;
  virtual Rect frame(Ref window) = 0;
  virtual void setIgnoresMouseEvents(Ref window, bool ignores) = 0;
  virtual void orderFrontRegardless(Ref window) = 0;
  virtual void makeKeyAndOrderFront(Ref window) = 0;
  virtual void orderOut(Ref window) = 0;
  virtual bool isVisible(Ref window) = 0;
  virtual void close(Ref window) = 0;
  // Drops the core's reference to any object (window, image, sound).
  virtual void release(Ref object) = 0;
  // Lets the user move `panel` with the pointer; returns when the button is
  // released. Timer ticks keep arriving meanwhile.
  virtual void performWindowDrag(Ref panel) = 0;

  // Web views.
  virtual void evaluateJavaScript(Ref webView, const std::string& script) = 0;

  // Application, menus, status item and hot key.
  virtual void activate() = 0;
  // Builds the application menu and the status item's menu from the same
  // entries, and the status item itself with the given title.
  virtual void buildMenus(const std::string& menuTitle, const std::vector<MenuEntry>& entries,
                          const std::string& statusTitle) = 0;
  virtual void setStatusTitle(const std::string& title) = 0;
  virtual void popUpStatusMenu(Ref atView) = 0;
  // Registers F2 alone as a global hot key; returns 0 when that is refused.
  virtual Ref installHotkey() = 0;

  // Modal dialogs; each returns the chosen path, or nothing when cancelled.
  virtual std::optional<std::string> runSavePanel(const std::string& suggestedName) = 0;
  virtual std::optional<std::string> runOpenPanel() = 0;
  // Opens a link in the default browser; false when nothing took it.
  virtual bool openURL(const std::string& url) = 0;

  // Run loop and timer.
  virtual Ref startRepeatingTimer(double intervalSeconds) = 0;
  virtual void invalidateTimer(Ref timer) = 0;
  // Holds the main thread until `terminate`.
  virtual void run() = 0;
  virtual void terminate() = 0;
};

}  // namespace tavi
