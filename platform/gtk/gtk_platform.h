// The Linux desktop: GTK 3 on X11 (through XWayland on Wayland sessions),
// GStreamer for sounds, Pango for the cards,
// Xlib for the global hot key, window shapes and the one-instance guard.
//
// Implements all of Platform. Coordinates: the seam's origin is the lower
// left of the whole X screen with y up; X11's is the top left with y down.
// Floating panels (pet, toy, props, footprints, broadcast) are
// override-redirect windows whose frame this object records itself, so the
// record is exact even while the X server has not answered yet. The picture
// panels are plain X windows, not GTK ones: the pet moves 25 times a second,
// and a window the server paints from a pixmap costs one small request per
// move and nothing per expose (see panels.cpp).
//
// Main thread only, like the seam. Nothing here outlives the object except
// the X server's copies of windows the process still shows when it exits.
//
// On a Wayland session whose compositor offers layer-shell the same panels
// are layer surfaces instead, placed by margins on their monitor
// (layer_shell.cpp); elsewhere the program runs through XWayland.
//
// Lacks, on Wayland sessions run through XWayland (README.md, "Wayland"): F2 arrives only while an X11 window has the
// keyboard focus; the pointer (`mouseLocation`) is seen only over X11 windows; the compositor decides how the cat
// stacks against native Wayland windows; with fractional scaling the cat may look soft; with several monitors the cat
// lives on the primary one. Natively on Wayland: the pointer is seen only over the cat; no full-screen window of
// another program is seen; F2 only through the desktop portal's GlobalShortcuts; the floating windows stay above the
// settings window. Without Ayatana AppIndicator, or without a session bus, the status item is a plain tray icon.
#pragma once

#include <gdk/gdk.h>
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gtk/session.h"
#include "platform/platform.h"

namespace tavi {

class GtkPlatform final : public Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  std::optional<std::string> open() override;
  void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
  std::optional<std::string> executablePath() override;
  double now() override;
  void beginTickScope() override {}
  void endTickScope() override {}
  std::optional<Rect> mainScreenVisibleFrame() override;
  Point mouseLocation() override;
  std::vector<Monitor> monitors() override;
  std::optional<Rect> activeFullScreenFrame() override;
  DesktopCapabilities capabilities(bool checkSound) override;
  void watchSurfaces(bool on) override;
  std::vector<Surface> surfaces() override;
  std::optional<double> idleSeconds() override;
  bool sessionActive() override;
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

  // A picture as one panel shows it: server-side, at the panel's size.
  struct Sprite {
    unsigned long pixmap = 0;  // the picture, in the panel's depth
    unsigned long mask = 0;    // 1 where at least half opaque
  };

  // What every window the core places has, picture panel or GTK window.
  struct WindowPart {
    Ref view = 0;  // a panel's view, a window's web view
    // Floating windows: override-redirect; their frame is `frame`.
    bool floating = false;
    bool ignoresMouse = false;
    Rect frame;            // seam coordinates
    double raisedAt = -1;  // floating windows: last restacking, monotonic seconds
  };
  // The pet, toy, props, footprints and colour panels: an X window of their
  // own, always floating.
  struct PicturePanel : WindowPart {
    std::optional<Color> fill;   // colour panels
    GdkPixbuf* image = nullptr;  // the shown picture (own reference)
    unsigned long xid = 0;
    // On native Wayland, a layer surface instead of the X window; `placed*`
    // then are logical pixels of the whole desktop, and the pictures are
    // kept as client-side surfaces with their input regions.
    GtkWidget* surface = nullptr;
    std::map<GdkPixbuf*, std::pair<cairo_surface_t*, cairo_region_t*>> layerSprites;
    bool argb = false;  // made with an alpha channel (a compositor ran)
    bool mapped = false;
    int placedX = 0, placedY = 0, placedW = 0, placedH = 0;  // X11 pixels, as last sent
    std::map<GdkPixbuf*, Sprite> sprites;                    // each holds a reference to its key
  };
  // A picture panel's view: what the core sets images on.
  struct PanelView {
    Ref panel = 0;
  };
  // A GTK window: a card, the broadcast panel.
  struct WidgetWindow : WindowPart {
    GtkWidget* window = nullptr;
    bool keepAbove = false;  // cards above ordinary windows
  };
  // The settings window's web view, which tavi-settings holds.
  struct PageView {
    Ref window = 0;
  };
  struct Picture {
    GdkPixbuf* pixbuf = nullptr;
  };
  struct SoundPlayer {
    GstElement* playbin = nullptr;
    guint busWatch = 0;
  };
  struct RepeatingTimer {
    guint source = 0;
  };
  struct HotkeyGrab {};
  // The settings window: shown by tavi-settings (page_proxy.cpp).
  struct SettingsHostWindow {};

  // One object the core holds a reference to: one record per kind.
  using Object = std::variant<PicturePanel, PanelView, WidgetWindow, PageView, Picture, SoundPlayer, RepeatingTimer,
                              HotkeyGrab, SettingsHostWindow>;

  Object* find(Ref ref);
  // The object `ref` names if it is a `T`, else null.
  template <class T>
  T* findAs(Ref ref) {
    Object* o = find(ref);
    return o ? std::get_if<T>(o) : nullptr;
  }
  Delegate* delegate() const { return delegate_; }

  // Callbacks from GTK, X11 and GLib (defined in the source files).
  gboolean windowDelete(Ref window);
  void compositedChanged();
  void screenChanged() { desktopMayHaveChanged(); }
  void raiseFloating();
  // The settings window in front (stacking.cpp): the other windows beneath it.
  void yieldToSettings(bool yield);
  void menuActivated(MenuAction action);
  void statusIconPopUp(guint button, guint32 time);
  void statusItemIdleFired() {
    statusItemIdle_ = 0;
    makeStatusMenu();
  }
  GdkFilterReturn xEvent(void* xevent);
  void tickFired();
  void soundMessage(Ref sound, GstMessage* message);
  void desktopMayHaveChanged();
  void tellDesktopChanged();
  // The settings window's program (page_proxy.cpp).
  void startHost();
  void endHost();
  void hostGone();
  void hostSend(const std::string& line);
  void hostFlush();
  void hostRead();
  void hostLine(const std::string& line);
  void showSettingsHost();
  Rect settingsFrame();
  void hideSettingsHost();
  void evaluateInSettings(const std::string& script);
  void unloadSettingsPage(Ref window) override;
  void loadSettingsPage(Ref window, const std::string& fragment) override;
  void setSettingsLanguage(const std::string& language) override { settingsLanguage_ = language; }
  // Native Wayland (layer_shell.cpp): the mouse on a layer surface, and
  // the desktop portal's shortcut (portal_shortcut.cpp).
  gboolean layerButton(Ref ref, GdkEventButton* event);
  gboolean layerMotion(Ref ref, GdkEventMotion* event);
  gboolean layerDraw(Ref ref, cairo_t* cr);
  gboolean catcherMotion(GdkEventMotion* event);
  void layerScaleChanged(Ref ref);
  gboolean catcherButton(GdkEventButton* event);
  void portalResponse(const char* step, guint32 response, GVariant* results);
  void portalActivated(const char* session, const char* id);
  void pollPortal();

 private:
  struct DragState {
    Ref panel = 0;
    int pressRootX = 0, pressRootY = 0;  // X11 pixels, where the button went down
    int startX = 0, startY = 0;          // X11 pixels, the window's origin then
    GMainLoop* loop = nullptr;
    // Native Wayland: a transparent surface over the whole monitor that
    // hears the pointer during the drag (layer_shell.cpp).
    GtkWidget* catcher = nullptr;
    GdkRectangle monitor{0, 0, 0, 0};  // the catcher's monitor, logical pixels
  };
  struct ClickState {
    unsigned long time = 0;
    int x = 0, y = 0;
    int count = 0;
    bool valid = false;
  };

  Ref add(Object o);
  void forget(Ref ref);
  void destroyWindowLater(GtkWidget* window);
  double screenHeight();
  int x11Y(double seamY, double height);  // logical pixels
  bool composited();
  // The window part of a picture panel that still has its X window or of a
  // GTK window; null for every other object.
  WindowPart* findWindow(Ref ref);
  // Floating windows; picture panels (panels.cpp).
  void placeFloating(WidgetWindow& w);
  void placeFloating(PicturePanel& panel);
  Ref makePicturePanel(Rect frame, bool cat, std::optional<Color> fill);
  void showPicture(PicturePanel& panel);
  void showFill(PicturePanel& panel, bool cut);
  Sprite spriteFor(PicturePanel& panel);
  Sprite renderSprite(PicturePanel& panel);
  void showSprite(PicturePanel& panel, const Sprite& sprite, bool cut);
  void clearSprites(PicturePanel& panel);
  void applyInputShape(PicturePanel& panel);
  void mapPanel(PicturePanel& panel, bool show);
  void raisePanel(PicturePanel& panel);
  void destroyPanel(PicturePanel& panel);
  bool panelEvent(void* xevent);
  void panelPress(Ref ref, PicturePanel& panel, void* xevent);
  int scale();
  void connectWindowSignals(Ref ref, GtkWidget* window);
  // The settings window's stacking (stacking.cpp).
  void stackBelowSettings(Ref ref);
  void restackBelowSettings();
  bool isCard(Ref ref);
  // Cards (cards.cpp): the bundle's font, added to the fonts once.
  void loadCardFont(const std::string& baseURL);
  // Menus and the status item.
  GtkWidget* makeMenu(const std::vector<MenuEntry>& entries, GtkAccelGroup* accels);
  void makeStatusItem(const std::string& title);
  void makeStatusMenu();
  enum class StatusItemPlan { Nothing, Indicator, TrayIcon };
  StatusItemPlan statusItemPlan();
  std::string assetsDirectory();
  // Native Wayland: layer surfaces for the floating windows (layer_shell.cpp).
  bool nativeWayland() const { return session_ == DesktopCapabilities::SessionKind::Wayland; }
  // Why the native road cannot be taken after all (a forced one without
  // layer-shell), or nothing.
  std::optional<std::string> checkNativeWayland();
  Ref makeLayerPanel(Rect frame, bool cat, std::optional<Color> fill);
  void layerWindow(GtkWidget* window);
  void placeLayer(GtkWidget* window, Rect frame);
  void placeLayerPanel(PicturePanel& panel);
  void showLayerPicture(PicturePanel& panel);
  void clearLayerSprites(PicturePanel& panel);
  void mapLayerPanel(PicturePanel& panel, bool show);
  void destroyLayerPanel(PicturePanel& panel);
  void layerDrag(Ref ref);
  void moveDragged(PicturePanel& panel, int x, int y);  // logical pixels, top left
  // F2 through the desktop portal's GlobalShortcuts (portal_shortcut.cpp).
  bool bindPortalShortcut();
  void closePortalShortcut();
  // Hot key and the one-instance guard (X11).
  void grabHotkey(bool grab);
  bool claimInstance();
  // The monitors and the active window (desktop.cpp).
  void watchDesktop();
  void watchActiveWindow();
  bool desktopEvent(void* xevent);
  // The windows under the cat, the idle time and the session (surfaces.cpp).
  void watchSession();
  void surfacesEvent(void* xevent);
  void readSurfaces();
  bool surfaceWatched(unsigned long window) const;

  Delegate* delegate_ = nullptr;
  // The session as chosen before GTK started (wayland.cpp), and why.
  DesktopCapabilities::SessionKind session_ = DesktopCapabilities::SessionKind::X11;
  std::optional<Point> lastPointer_;  // native Wayland: where a layer surface last saw the pointer (seam)
  // The portal's shortcut session (portal_shortcut.cpp).
  GDBusConnection* portalBus_ = nullptr;
  std::string portalSession_;
  std::vector<guint> portalSignals_;       // Activated and each request's Response
  GMainContext* portalContext_ = nullptr;  // where the first answers are awaited
  bool portalPending_ = false;             // no final answer yet
  guint portalPoll_ = 0;                   // answers that come later (the user is asked)
  std::map<Ref, Object> objects_;
  Ref next_ = 1;
  bool opened_ = false;
  bool quitBeforeRun_ = false;

  DragState drag_;
  ClickState click_;
  bool buttonHeld_ = false;
  unsigned long pressTime_ = 0;                // X time of the press being handled
  std::map<unsigned long, Ref> panelWindows_;  // X window → picture panel
  double screenHeight_ = -1;                   // logical pixels; -1 until read

  bool cardFontTried_ = false;
  // The settings window lives in tavi-settings, started when the window is
  // to show with its page wanted, and ended when the core drops the page.
  SettingsWindowOptions settingsOptions_;
  Ref settingsView_ = 0;
  std::string settingsFragment_;
  std::string settingsLanguage_;
  bool settingsPageWanted_ = false;  // the core holds the page as loaded
  bool settingsShown_ = false;       // what the core last asked for
  guint settingsIdle_ = 0;           // a start waiting for the main loop
  GSubprocess* host_ = nullptr;
  int hostFd_ = -1;
  guint hostReadWatch_ = 0;
  guint hostWriteWatch_ = 0;
  std::string hostIn_, hostOut_;
  unsigned long hostXid_ = 0;  // its window, once it said
  // Its window's content in X11 root coordinates, once it said where since
  // it was last shown.
  std::optional<Rect> hostFrame_;
  bool hostActive_ = false;

  std::vector<MenuEntry> menuEntries_;
  GtkWidget* statusMenu_ = nullptr;
  gpointer indicator_ = nullptr;         // an AppIndicator, when the session has a bus
  GtkStatusIcon* statusIcon_ = nullptr;  // otherwise a tray icon
  guint statusItemIdle_ = 0;             // the menu and item, until made
  std::string statusTitle_;
  Ref settingsWindow_ = 0;
  GtkWidget* lastKeyWindow_ = nullptr;

  unsigned long instanceWindow_ = 0;  // X11 window owning the instance selection
  unsigned long instanceAtom_ = 0;
  unsigned long reopenAtom_ = 0;
  int hotkeyCode_ = 0;
  bool hotkeyGrabbed_ = false;
  bool hotkeyDown_ = false;
  // Why there is no hot key, when there is none.
  DesktopCapabilities::HotkeyState hotkeyState_ = DesktopCapabilities::HotkeyState::Unavailable;
  unsigned long watchedWindow_ = 0;  // the active window, whose state is watched
  bool watchedByUs_ = false;         // its events were selected here
  guint desktopIdle_ = 0;            // a desktopChanged waiting to be told
  // The windows under the cat: watched only while the core asks; read again
  // after an event said they changed.
  bool surfacesOn_ = false;
  bool surfacesDirty_ = true;
  std::vector<Surface> surfaces_;
  std::vector<unsigned long> surfaceWindows_;  // whose events were selected for it
  int screenSaverEvent_ = -1;                  // the extension's first event; -1 without it
  bool screenSaverOn_ = false;
  GDBusProxy* loginSession_ = nullptr;  // the login session, when logind knows this process
  bool filterInstalled_ = false;
  std::vector<guint> signalSources_;
  bool gstReady_ = false;
  bool yielding_ = false;  // the settings window is in front of TaVi's others
};

// A navigation's address as the core's delegate reads it.
NavigationRequest navigationRequest(const char* uri);

// Whether the session has a message bus to ask (without starting one).
bool sessionBusKnown();

// `image` fitted into w × h device pixels by the shared sprite rule, centred;
// premultiplied ARGB (panels.cpp).
cairo_surface_t* scaledPicture(GdkPixbuf* image, int w, int h);

// Each GTK object the core knows carries its reference, so signal handlers
// find their entry without a search.
inline void setRef(gpointer object, Ref ref) {
  g_object_set_data(G_OBJECT(object), "tavi-ref", reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(ref)));
}

inline Ref refOf(gpointer object) {
  return static_cast<Ref>(reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(object), "tavi-ref")));
}

}  // namespace tavi
