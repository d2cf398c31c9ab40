#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include "platform/desktop.h"
#include "platform/gtk/identity.h"

// Last: Xlib's macros must not meet other headers.
#include <gdk/gdkx.h>

namespace tavi {
namespace {

gboolean onTimer(gpointer self) {
  static_cast<GtkPlatform*>(self)->tickFired();
  return G_SOURCE_CONTINUE;
}

gboolean onQuitSignal(gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  // The same road as the menu's quit, so the core closes what it owns.
  if (p->delegate()) {
    p->delegate()->menuAction(MenuAction::Quit);
  } else {
    p->terminate();
  }
  return G_SOURCE_CONTINUE;
}

void onCompositedChanged(GdkScreen*, gpointer self) { static_cast<GtkPlatform*>(self)->compositedChanged(); }

void onScreenSizeChanged(GdkScreen*, gpointer self) { static_cast<GtkPlatform*>(self)->screenChanged(); }

GdkFilterReturn onXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<GtkPlatform*>(self)->xEvent(xevent);
}

gboolean onManagedMap(GtkWidget*, GdkEvent*, gpointer self) {
  // A window manager maps a window some time after it was asked to.
  static_cast<GtkPlatform*>(self)->raiseFloating();
  return FALSE;
}

gboolean onDelete(GtkWidget* window, GdkEvent*, gpointer self) {
  return static_cast<GtkPlatform*>(self)->windowDelete(refOf(window));
}

gboolean destroyWindow(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform() { return std::make_unique<GtkPlatform>(); }
Desktop desktopKind() { return Desktop::Linux; }

GtkPlatform::GtkPlatform() = default;

GtkPlatform::~GtkPlatform() {
  for (guint id : signalSources_) g_source_remove(id);
  if (desktopIdle_) g_source_remove(desktopIdle_);
  if (loginSession_) g_object_unref(loginSession_);
  if (settingsIdle_) g_source_remove(settingsIdle_);
  if (statusItemIdle_) g_source_remove(statusItemIdle_);
  endHost();
  if (!opened_) return;
  grabHotkey(false);
  if (filterInstalled_) gdk_window_remove_filter(nullptr, onXEvent, this);
  for (auto& [ref, o] : objects_)
    if (auto* panel = std::get_if<PicturePanel>(&o); panel && (panel->xid || panel->surface)) destroyPanel(*panel);
  // GTK windows go with the process; sounds must stop so GStreamer's threads
  // do not outlive their pipelines.
  for (auto& [ref, o] : objects_) {
    if (auto* sound = std::get_if<SoundPlayer>(&o); sound && sound->playbin) {
      gst_element_set_state(sound->playbin, GST_STATE_NULL);
      if (sound->busWatch) g_source_remove(sound->busWatch);
      gst_object_unref(sound->playbin);
      sound->playbin = nullptr;
    }
    if (auto* timer = std::get_if<RepeatingTimer>(&o); timer && timer->source) g_source_remove(timer->source);
  }
}

std::optional<std::string> GtkPlatform::open() {
  // Placing windows and reading the pointer anywhere on the screen is only
  // possible on X11, or natively on Wayland through layer-shell; other
  // Wayland sessions run the program through XWayland.
  SessionChoice choice = chooseSession();
  session_ = choice.kind;
  gdk_set_allowed_backends(choice.backend);
  // WebKit's watch on the system's memory polls every few seconds for the
  // whole life of the program, also while no page exists (it then is all a
  // paused TaVi does); our pages are small and let go when hidden. Set
  // before any thread could read the environment; a value the user chose
  // stays.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    if (nativeWayland()) {
      const char* display = g_getenv("WAYLAND_DISPLAY");
      return std::string("TaVi: cannot open the Wayland display \"") + (display ? display : "") + "\"";
    }
    const char* display = g_getenv("DISPLAY");
    return std::string("TaVi: cannot open the X display \"") + (display ? display : "") + "\"";
  }
  setUpIdentity();
  opened_ = true;
  if (auto refused = checkNativeWayland()) return refused;
  gdk_window_add_filter(nullptr, onXEvent, this);
  filterInstalled_ = true;
  if (!claimInstance()) {
    // Another TaVi runs on this display and now shows its settings.
    std::exit(0);
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) signalSources_.push_back(g_unix_signal_add(sig, onQuitSignal, this));
  g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(onCompositedChanged), this);
  g_signal_connect(gdk_screen_get_default(), "size-changed", G_CALLBACK(onScreenSizeChanged), this);
  watchDesktop();
  return std::nullopt;
}

std::optional<std::string> GtkPlatform::executablePath() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return std::nullopt;
  std::string result(path);
  g_free(path);
  return result;
}

double GtkPlatform::now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

Ref GtkPlatform::add(Object o) {
  Ref r = next_++;
  objects_.emplace(r, std::move(o));
  return r;
}

GtkPlatform::Object* GtkPlatform::find(Ref ref) {
  if (!ref) return nullptr;
  auto it = objects_.find(ref);
  return it == objects_.end() ? nullptr : &it->second;
}

void GtkPlatform::forget(Ref ref) { objects_.erase(ref); }

double GtkPlatform::screenHeight() {
  // Asked on every frame; kept until the screen changes size.
  if (screenHeight_ < 0) {
    GdkWindow* root = gdk_get_default_root_window();
    screenHeight_ = root ? static_cast<double>(gdk_window_get_height(root)) : 0.0;
  }
  return screenHeight_;
}

int GtkPlatform::x11Y(double seamY, double height) {
  return static_cast<int>(std::lround(screenHeight() - seamY - height));
}

bool GtkPlatform::composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

std::optional<Rect> GtkPlatform::mainScreenVisibleFrame() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  double h = screenHeight();
  return Rect{{static_cast<double>(area.x), h - area.y - area.height},
              {static_cast<double>(area.width), static_cast<double>(area.height)}};
}

Point GtkPlatform::mouseLocation() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  // A Wayland client sees the pointer only over its own surfaces; before
  // it has been over the cat, it is taken to be on it, so nothing follows it.
  if (nativeWayland()) {
    if (lastPointer_) return *lastPointer_;
    for (auto& [ref, o] : objects_) {
      if (auto* panel = std::get_if<PicturePanel>(&o); panel && panel->surface)
        return Point{panel->frame.P.X + panel->frame.S.W / 2, panel->frame.P.Y + panel->frame.S.H / 2};
    }
    return {};
  }
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return {};
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return Point{static_cast<double>(x), screenHeight() - y};
}

Ref GtkPlatform::startRepeatingTimer(double intervalSeconds) {
  guint ms = static_cast<guint>(std::max(1.0, std::round(intervalSeconds * 1000)));
  return add(RepeatingTimer{g_timeout_add(ms, onTimer, this)});
}

void GtkPlatform::invalidateTimer(Ref timer) {
  RepeatingTimer* o = findAs<RepeatingTimer>(timer);
  if (!o || !o->source) return;
  g_source_remove(o->source);
  o->source = 0;
}

void GtkPlatform::tickFired() {
  if (delegate_) delegate_->tick();
  // The frame's moves go out now, not when the next event arrives.
  gdk_display_flush(gdk_display_get_default());
}

void GtkPlatform::run() {
  if (!opened_) return;
  // A terminate that came before the loop ran ends this run at once.
  if (quitBeforeRun_) {
    quitBeforeRun_ = false;
    return;
  }
  gtk_main();
}

void GtkPlatform::terminate() {
  if (gtk_main_level() > 0) {
    gtk_main_quit();
  } else {
    quitBeforeRun_ = true;
  }
}

void GtkPlatform::destroyWindowLater(GtkWidget* window) {
  // Destroyed from an idle callback: the core may release a window inside
  // one of that window's own signal handlers (the broadcast button).
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_widget_hide(window);
  if (window == lastKeyWindow_) lastKeyWindow_ = nullptr;
  g_idle_add(destroyWindow, g_object_ref(window));
}

void GtkPlatform::release(Ref ref) {
  Object* o = find(ref);
  if (!o) return;
  if (auto* panel = std::get_if<PicturePanel>(o)) {
    if (panel->view) forget(panel->view);
    destroyPanel(*panel);
  } else if (auto* w = std::get_if<WidgetWindow>(o)) {
    if (w->view) forget(w->view);
    if (w->window) destroyWindowLater(w->window);
  } else if (std::holds_alternative<SettingsHostWindow>(*o)) {
    forget(settingsView_);
    endHost();
    settingsWindow_ = 0;
    settingsView_ = 0;
  } else if (auto* picture = std::get_if<Picture>(o)) {
    if (picture->pixbuf) g_object_unref(picture->pixbuf);
  } else if (auto* sound = std::get_if<SoundPlayer>(o)) {
    if (sound->playbin) {
      gst_element_set_state(sound->playbin, GST_STATE_NULL);
      if (sound->busWatch) g_source_remove(sound->busWatch);
      gst_object_unref(sound->playbin);
    }
  } else if (auto* timer = std::get_if<RepeatingTimer>(o)) {
    if (timer->source) g_source_remove(timer->source);
  } else if (std::holds_alternative<HotkeyGrab>(*o)) {
    grabHotkey(false);
  }
  forget(ref);
}

GtkPlatform::WindowPart* GtkPlatform::findWindow(Ref ref) {
  Object* o = find(ref);
  if (!o) return nullptr;
  if (auto* panel = std::get_if<PicturePanel>(o)) return panel->xid || panel->surface ? panel : nullptr;
  if (auto* w = std::get_if<WidgetWindow>(o)) return w->window ? w : nullptr;
  return nullptr;
}

void GtkPlatform::setFrame(Ref window, Rect frame) {
  WindowPart* part = findWindow(window);
  if (!part) return;
  part->frame = frame;
  if (auto* panel = findAs<PicturePanel>(window)) {
    placeFloating(*panel);
    return;
  }
  WidgetWindow& o = *findAs<WidgetWindow>(window);
  if (o.floating) {
    placeFloating(o);
    return;
  }
  gtk_window_resize(GTK_WINDOW(o.window), std::max(1L, std::lround(frame.S.W)), std::max(1L, std::lround(frame.S.H)));
  gtk_window_move(GTK_WINDOW(o.window), static_cast<int>(std::lround(frame.P.X)), x11Y(frame.P.Y, frame.S.H));
}

void GtkPlatform::setFrameOrigin(Ref window, Point origin) {
  if (!findWindow(window)) return;
  Rect f = frame(window);
  f.P = origin;
  setFrame(window, f);
}

Rect GtkPlatform::frame(Ref window) {
  Object* o = find(window);
  if (!o) return {};
  if (auto* view = std::get_if<PanelView>(o)) {
    PicturePanel* panel = findAs<PicturePanel>(view->panel);
    return panel ? Rect{{0, 0}, panel->frame.S} : Rect{};
  }
  if (auto* panel = std::get_if<PicturePanel>(o)) return panel->frame;
  if (std::holds_alternative<SettingsHostWindow>(*o)) return settingsFrame();
  auto* w = std::get_if<WidgetWindow>(o);
  if (!w) return {};
  if (!w->window || w->floating || !gtk_widget_get_visible(w->window)) return w->frame;
  // Managed windows go where the user and the window manager put them.
  gint x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return Rect{{static_cast<double>(x), screenHeight() - y - height},
              {static_cast<double>(width), static_cast<double>(height)}};
}

void GtkPlatform::orderFrontRegardless(Ref window) {
  WindowPart* o = findWindow(window);
  if (!o) return;
  PicturePanel* panel = findAs<PicturePanel>(window);
  double t = now();
  if (!isVisible(window)) {
    if (panel) {
      mapPanel(*panel, true);
    } else {
      gtk_widget_show(findAs<WidgetWindow>(window)->window);
    }
    o->raisedAt = t;
    if (yielding_) stackBelowSettings(window);
    return;
  }
  // Mapping put the window on top; afterwards another window may have come
  // over it. Restacking a few times a second keeps it in front without an
  // X request on every frame. Never over the program's own open menu.
  if (t - o->raisedAt < 0.25 || gtk_grab_get_current()) return;
  o->raisedAt = t;
  if (yielding_) {
    stackBelowSettings(window);
  } else if (panel) {
    raisePanel(*panel);
  } else if (GdkWindow* w = gtk_widget_get_window(findAs<WidgetWindow>(window)->window)) {
    gdk_window_raise(w);
  }
}

void GtkPlatform::raiseFloating() {
  // Floating windows stay above the program's ordinary windows, in the
  // order they were made; beneath the settings window while it is in front.
  if (yielding_) {
    restackBelowSettings();
    return;
  }
  for (auto& [ref, o] : objects_) {
    if (auto* panel = std::get_if<PicturePanel>(&o)) {
      if (panel->floating && isVisible(ref)) raisePanel(*panel);
    } else if (auto* w = std::get_if<WidgetWindow>(&o); w && w->floating && isVisible(ref)) {
      if (GdkWindow* gw = gtk_widget_get_window(w->window)) gdk_window_raise(gw);
    }
  }
}

void GtkPlatform::makeKeyAndOrderFront(Ref window) {
  if (window && window == settingsWindow_) {
    showSettingsHost();
    return;
  }
  WindowPart* o = findWindow(window);
  if (!o) return;
  if (o->floating) {
    orderFrontRegardless(window);
    return;
  }
  // Only GTK windows are ever other than floating.
  WidgetWindow& w = *findAs<WidgetWindow>(window);
  if (isCard(window)) {
    // Shown and raised, never activated: a card leaves the keyboard where
    // the user has it.
    gtk_widget_show(w.window);
    if (GdkWindow* gw = gtk_widget_get_window(w.window)) gdk_window_raise(gw);
    if (yielding_) stackBelowSettings(window);
    return;
  }
  gtk_window_present(GTK_WINDOW(w.window));
  lastKeyWindow_ = w.window;
  raiseFloating();
}

void GtkPlatform::activate() {
  // Like taking the focus from whatever application has it: a timestamp of
  // now tells window managers that the request is not stale.
  if (!lastKeyWindow_ || !gtk_widget_get_visible(lastKeyWindow_)) return;
  GdkWindow* w = gtk_widget_get_window(lastKeyWindow_);
  guint32 time = w && GDK_IS_X11_WINDOW(w) ? gdk_x11_get_server_time(w) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(lastKeyWindow_), time);
}

void GtkPlatform::orderOut(Ref window) {
  Object* o = find(window);
  if (!o) return;
  if (auto* panel = std::get_if<PicturePanel>(o)) {
    mapPanel(*panel, false);
  } else if (auto* w = std::get_if<WidgetWindow>(o); w && w->window) {
    gtk_widget_hide(w->window);
  } else if (window == settingsWindow_) {
    hideSettingsHost();
  }
}

bool GtkPlatform::isVisible(Ref window) {
  Object* o = find(window);
  if (!o) return false;
  if (auto* panel = std::get_if<PicturePanel>(o)) return panel->mapped;
  // Shown from the moment it is asked for, while its program starts.
  if (window == settingsWindow_) return settingsShown_;
  auto* w = std::get_if<WidgetWindow>(o);
  return w && w->window && gtk_widget_get_visible(w->window);
}

void GtkPlatform::close(Ref window) {
  // Windows are not released when closed: hidden until the core releases them.
  orderOut(window);
}

void GtkPlatform::connectWindowSignals(Ref ref, GtkWidget* window) {
  setRef(window, ref);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window, "map-event", G_CALLBACK(onManagedMap), this);
}

gboolean GtkPlatform::windowDelete(Ref window) {
  bool closeIt = delegate_ ? delegate_->windowShouldClose(window) : true;
  if (closeIt) orderOut(window);
  return TRUE;
}

}  // namespace tavi
