// What the program learns about the desktop around it: the monitors, whether
// the active window is full screen, and what this desktop can do for the
// cat (transparency, status item, hot key, sound, session, scale).
//
// Full screen is watched, not polled: the root window's _NET_ACTIVE_WINDOW
// and the active window's _NET_WM_STATE (EWMH) arrive as PropertyNotify
// events. Every change, and every change of the monitors, reaches the core
// as one Delegate::desktopChanged from an idle callback, so a burst of
// events (a window manager sets several properties at once) is told once.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/x11_util.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace tavi {
namespace x11 {

Display* display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

Atom atom(const char* name) { return gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), name); }

std::vector<unsigned long> readProperty(Window w, Atom property, Atom type, long maxItems) {
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status =
      XGetWindowProperty(display(), w, property, 0, maxItems, False, type, &actualType, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk);
  std::vector<unsigned long> items;
  if (status == Success && data && (type == AnyPropertyType || actualType == type) && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

void selectEvents(Window w, long events, bool on) {
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  XWindowAttributes attrs;
  if (XGetWindowAttributes(display(), w, &attrs)) {
    long mask = on ? attrs.your_event_mask | events : attrs.your_event_mask & ~events;
    if (mask != attrs.your_event_mask) XSelectInput(display(), w, mask);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk);
}

}  // namespace x11

namespace {

// Events the program asks of windows it does not own; the active window's
// state, and its moves between monitors.
constexpr long kWatchedWindowEvents = PropertyChangeMask | StructureNotifyMask;

Display* xdisplay() { return x11::display(); }

using x11::atom;
using x11::readProperty;
using x11::selectEvents;

Window activeWindow() {
  // WINDOW by the hints; a window manager that writes it as a CARDINAL means
  // the same.
  auto items = readProperty(DefaultRootWindow(xdisplay()), atom("_NET_ACTIVE_WINDOW"), AnyPropertyType);
  return items.empty() ? None : static_cast<Window>(items[0]);
}

bool ownedSelection(const std::string& name) { return XGetSelectionOwner(xdisplay(), atom(name.c_str())) != None; }

std::string screenSuffix() { return std::to_string(DefaultScreen(xdisplay())); }

gboolean onDesktopIdle(gpointer self) {
  static_cast<GtkPlatform*>(self)->tellDesktopChanged();
  return G_SOURCE_REMOVE;
}

void onMonitorsChanged(GdkScreen*, gpointer self) { static_cast<GtkPlatform*>(self)->desktopMayHaveChanged(); }

void onMonitorAddedOrRemoved(GdkDisplay*, GdkMonitor*, gpointer self) {
  static_cast<GtkPlatform*>(self)->desktopMayHaveChanged();
}

// The sink that autoaudiosink settles on, when it reaches a real device.
std::optional<std::string> workingAudioSink() {
  GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
  if (!sink) return std::nullopt;
  std::optional<std::string> found;
  // READY opens the device; a sink that cannot fails here.
  if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE &&
      gst_element_get_state(sink, nullptr, nullptr, 2 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS) {
    GstIterator* children = gst_bin_iterate_sinks(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
      auto* child = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* factory = gst_element_get_factory(child);
      std::string name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
      // Without a device autoaudiosink falls back on a sink that plays nothing.
      if (!name.empty() && name.find("fake") == std::string::npos) found = name;
      g_value_reset(&item);
    }
    gst_iterator_free(children);
  }
  gst_element_set_state(sink, GST_STATE_NULL);
  gst_object_unref(sink);
  return found;
}

bool statusNotifierHostRunning() {
  if (!sessionBusKnown()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
  bool host = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return host;
}

}  // namespace

void GtkPlatform::watchDesktop() {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
  g_signal_connect(display, "monitor-added", G_CALLBACK(onMonitorAddedOrRemoved), this);
  g_signal_connect(display, "monitor-removed", G_CALLBACK(onMonitorAddedOrRemoved), this);
  // Natively on Wayland only the monitors are told; no client learns of
  // another's windows.
  if (!GDK_IS_X11_DISPLAY(display)) return;
  selectEvents(DefaultRootWindow(xdisplay()), PropertyChangeMask, true);
  watchActiveWindow();
  watchSession();
}

void GtkPlatform::watchActiveWindow() {
  Window active = activeWindow();
  if (active == watchedWindow_) return;
  // A window under the cat keeps the events the floor asked for.
  if (watchedWindow_ && watchedByUs_ && !surfaceWatched(watchedWindow_)) {
    selectEvents(watchedWindow_, kWatchedWindowEvents, false);
  }
  watchedWindow_ = active;
  // The program's own windows already report their state to GDK; their
  // event masks are GDK's to set.
  watchedByUs_ = active && !gdk_x11_window_lookup_for_display(gdk_display_get_default(), active);
  if (watchedByUs_) selectEvents(active, kWatchedWindowEvents, true);
}

bool GtkPlatform::desktopEvent(void* xevent) {
  auto* e = static_cast<XEvent*>(xevent);
  surfacesEvent(xevent);
  if (e->type == PropertyNotify) {
    Atom changed = e->xproperty.atom;
    if (e->xproperty.window == DefaultRootWindow(e->xproperty.display)) {
      if (changed == atom("_NET_ACTIVE_WINDOW")) {
        watchActiveWindow();
        desktopMayHaveChanged();
      } else if (changed == atom("_NET_WORKAREA")) {
        desktopMayHaveChanged();
      }
    } else if (watchedWindow_ && e->xproperty.window == watchedWindow_ && changed == atom("_NET_WM_STATE")) {
      desktopMayHaveChanged();
    }
    return false;
  }
  if (e->type == ConfigureNotify && watchedWindow_ && e->xconfigure.window == watchedWindow_) {
    desktopMayHaveChanged();
  } else if (e->type == DestroyNotify && watchedWindow_ && e->xdestroywindow.window == watchedWindow_) {
    watchedWindow_ = None;
    watchedByUs_ = false;
    desktopMayHaveChanged();
  }
  return false;
}

void GtkPlatform::desktopMayHaveChanged() {
  // Monitors moved or were added: seam coordinates follow the screen's height.
  screenHeight_ = -1;
  if (!desktopIdle_) desktopIdle_ = g_idle_add(onDesktopIdle, this);
}

void GtkPlatform::tellDesktopChanged() {
  desktopIdle_ = 0;
  if (delegate_) delegate_->desktopChanged();
}

std::vector<Monitor> GtkPlatform::monitors() {
  std::vector<Monitor> list;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return list;
  double h = screenHeight();
  auto seam = [h](const GdkRectangle& r) {
    return Rect{{static_cast<double>(r.x), h - r.y - r.height},
                {static_cast<double>(r.width), static_cast<double>(r.height)}};
  };
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (!m) continue;
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(m, &geometry);
    gdk_monitor_get_workarea(m, &work);
    Monitor out;
    // On X11 GDK names a monitor by its RandR output, the connector.
    if (const char* model = gdk_monitor_get_model(m)) out.Name = model;
    out.Frame = seam(geometry);
    out.WorkArea = seam(work);
    out.Primary = gdk_monitor_is_primary(m);
    out.Scale = gdk_monitor_get_scale_factor(m);
    list.push_back(std::move(out));
  }
  return list;
}

std::optional<Rect> GtkPlatform::activeFullScreenFrame() {
  // Wayland tells a client nothing of other clients' windows.
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return std::nullopt;
  Window active = activeWindow();
  if (!active) return std::nullopt;
  bool full = false;
  for (unsigned long state : readProperty(active, atom("_NET_WM_STATE"), XA_ATOM)) {
    if (state == atom("_NET_WM_STATE_FULLSCREEN")) full = true;
  }
  if (!full) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  Display* d = xdisplay();
  gdk_x11_display_error_trap_push(display);
  Window root = None, child = None;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  bool known = XGetGeometry(d, active, &root, &x, &y, &w, &h, &border, &depth) &&
               XTranslateCoordinates(d, active, root, 0, 0, &x, &y, &child);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (!known) return std::nullopt;
  double s = scale();
  return Rect{{x / s, screenHeight() - (y + static_cast<double>(h)) / s}, {w / s, h / s}};
}

DesktopCapabilities GtkPlatform::capabilities(bool checkSound) {
  using C = DesktopCapabilities;
  C c;
  int shapeEvent = 0, shapeError = 0;
  bool x11 = GDK_IS_X11_DISPLAY(gdk_display_get_default());
  // A Wayland compositor blends every surface.
  if (!x11 || composited()) {
    c.Transparency = C::TransparencyKind::Compositor;
  } else if (XShapeQueryExtension(xdisplay(), &shapeEvent, &shapeError)) {
    c.Transparency = C::TransparencyKind::Shaped;
  }
  // The old tray is an X11 selection; Wayland has only StatusNotifier hosts.
  bool tray = x11 && ownedSelection("_NET_SYSTEM_TRAY_S" + screenSuffix());
  // Asked at start, before the item is made (once the cat is on screen):
  // the item that will be.
  StatusItemPlan item = statusItemPlan();
  if (item == StatusItemPlan::Indicator && statusNotifierHostRunning()) {
    c.StatusItem = C::StatusItemKind::StatusNotifier;
  } else if (item != StatusItemPlan::Nothing && tray) {
    // AppIndicator turns itself into a tray icon when no host runs.
    c.StatusItem = C::StatusItemKind::Tray;
  }
  c.Hotkey = hotkeyGrabbed_ ? C::HotkeyState::Ours : hotkeyState_;
  if (checkSound && !gstReady_ && gst_init_check(nullptr, nullptr, nullptr)) gstReady_ = true;
  c.SoundChecked = checkSound && gstReady_;
  if (c.SoundChecked) {
    if (auto sink = workingAudioSink()) {
      c.SoundOutput = true;
      c.SoundSink = *sink;
    }
  }
  c.Session = session_;
  c.Scale = scale();
  // A window manager that keeps the stacking list tells what the cat may
  // stand on; without one, and natively on Wayland where no client sees
  // another's windows, the floor is the bottom of the work area.
  if (x11) {
    Window root = DefaultRootWindow(xdisplay());
    auto supported = readProperty(root, atom("_NET_SUPPORTED"), XA_ATOM);
    c.WindowSurfaces =
        !readProperty(root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty() &&
        std::find(supported.begin(), supported.end(), atom("_NET_CLIENT_LIST_STACKING")) != supported.end();
  }
  c.IdleTime = screenSaverEvent_ >= 0 || loginSession_;
  return c;
}

}  // namespace tavi
