// What lies under the cat and whether anyone is there: the windows the cat
// may stand on, the time since the user's last input, and whether the
// session is locked or behind another one.
//
// The windows come from the window manager (EWMH): its stacking list
// (_NET_CLIENT_LIST_STACKING, bottom to top) and each window's frame
// extents (_NET_FRAME_EXTENTS). They are read again only after an event
// said something changed (the list, the workspace, a window moved, was
// mapped, unmapped or changed its state), never polled, and only while the
// core watches them. Only normal windows that are shown, on the current
// workspace and not TaVi's own count.
//
// The idle time comes from the X server's screen-saver extension, else from
// the login session's idle hint (logind over the system bus); the session's
// lock and activity from logind's properties, which arrive as signals, and
// the screen saver's own notify event.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/x11_util.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace tavi {
namespace {

constexpr long kSurfaceEvents = PropertyChangeMask | StructureNotifyMask;
// A desktop number that means every workspace.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;

Display* xdisplay() { return x11::display(); }

using x11::atom;

// The stacking list can be long.
std::vector<unsigned long> property(Window w, Atom name, Atom type) { return x11::readProperty(w, name, type, 4096); }

void select(Window w, bool on) { x11::selectEvents(w, kSurfaceEvents, on); }

bool has(const std::vector<unsigned long>& list, Atom a) {
  return std::find(list.begin(), list.end(), a) != list.end();
}

// TaVi's own windows, of this process or of its page's helper: they carry
// the program's class.
bool ours(Window w) {
  if (gdk_x11_window_lookup_for_display(gdk_display_get_default(), w)) return true;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  XClassHint hint{};
  bool same = false;
  if (XGetClassHint(xdisplay(), w, &hint)) {
    const char* mine = gdk_get_program_class();
    same = hint.res_class && mine && std::strcmp(hint.res_class, mine) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return same;
}

// The window's frame, decorations included, in X11 pixels; nothing for a
// window that is not shown (or went away meanwhile).
struct Pixels {
  long x = 0, y = 0, width = 0, height = 0;
};

std::optional<Pixels> frameOf(Window w) {
  GdkDisplay* display = gdk_display_get_default();
  Display* d = xdisplay();
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attrs;
  Window child = None;
  int x = 0, y = 0;
  bool shown = XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable &&
               XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (!shown) return std::nullopt;
  long left = 0, right = 0, top = 0, bottom = 0;
  auto extents = property(w, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  if (extents.size() == 4) {
    left = static_cast<long>(extents[0]);
    right = static_cast<long>(extents[1]);
    top = static_cast<long>(extents[2]);
    bottom = static_cast<long>(extents[3]);
  }
  return Pixels{x - left, y - top, attrs.width + left + right, attrs.height + top + bottom};
}

bool screenSaverExtension(int* event) {
  int error = 0;
  return XScreenSaverQueryExtension(xdisplay(), event, &error);
}

bool readBool(GDBusProxy* proxy, const char* name, bool fallback) {
  GVariant* v = g_dbus_proxy_get_cached_property(proxy, name);
  if (!v) return fallback;
  bool b = g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(v) : fallback;
  g_variant_unref(v);
  return b;
}

void onSessionChanged(GDBusProxy*, GVariant*, GStrv, gpointer self) {
  static_cast<GtkPlatform*>(self)->desktopMayHaveChanged();
}

}  // namespace

void GtkPlatform::watchSession() {
  int event = 0;
  if (screenSaverExtension(&event)) {
    screenSaverEvent_ = event;
    XScreenSaverSelectInput(xdisplay(), DefaultRootWindow(xdisplay()), ScreenSaverNotifyMask);
  }
  // logind's session of this process; none outside a login session (a
  // test's private X server, a container), and then the session counts as
  // unlocked and in front.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!bus) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSessionByPID",
      g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500,
      nullptr, nullptr);
  if (reply) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    loginSession_ = g_dbus_proxy_new_sync(bus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.freedesktop.login1",
                                          path, "org.freedesktop.login1.Session", nullptr, nullptr);
    if (loginSession_) g_signal_connect(loginSession_, "g-properties-changed", G_CALLBACK(onSessionChanged), this);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
}

bool GtkPlatform::sessionActive() {
  if (screenSaverOn_) return false;
  if (!loginSession_) return true;
  return readBool(loginSession_, "Active", true) && !readBool(loginSession_, "LockedHint", false);
}

std::optional<double> GtkPlatform::idleSeconds() {
  if (screenSaverEvent_ >= 0) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    std::optional<double> idle;
    if (info && XScreenSaverQueryInfo(xdisplay(), DefaultRootWindow(xdisplay()), info)) {
      idle = static_cast<double>(info->idle) / 1000.0;
    }
    if (info) XFree(info);
    if (idle) return idle;
  }
  if (!loginSession_) return std::nullopt;
  if (!readBool(loginSession_, "IdleHint", false)) return 0.0;
  GVariant* since = g_dbus_proxy_get_cached_property(loginSession_, "IdleSinceHintMonotonic");
  if (!since) return std::nullopt;
  std::optional<double> idle;
  if (g_variant_is_of_type(since, G_VARIANT_TYPE_UINT64)) {
    double at = static_cast<double>(g_variant_get_uint64(since)) / 1e6;
    idle = std::max(0.0, static_cast<double>(g_get_monotonic_time()) / 1e6 - at);
  }
  g_variant_unref(since);
  return idle;
}

void GtkPlatform::watchSurfaces(bool on) {
  if (on == surfacesOn_) return;
  surfacesOn_ = on;
  surfacesDirty_ = true;
  if (on) return;
  for (unsigned long w : surfaceWindows_) {
    // The active window keeps what the full-screen watch asked for.
    if (!(w == watchedWindow_ && watchedByUs_)) select(w, false);
  }
  surfaceWindows_.clear();
  surfaces_.clear();
}

bool GtkPlatform::surfaceWatched(unsigned long window) const {
  return std::find(surfaceWindows_.begin(), surfaceWindows_.end(), window) != surfaceWindows_.end();
}

std::vector<Surface> GtkPlatform::surfaces() {
  if (!surfacesOn_) return {};
  if (surfacesDirty_) readSurfaces();
  return surfaces_;
}

void GtkPlatform::readSurfaces() {
  surfacesDirty_ = false;
  surfaces_.clear();
  // Natively on Wayland there are no other windows to stand on.
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  Window root = DefaultRootWindow(xdisplay());
  auto stacking = property(root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  auto current = property(root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  Atom normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
  Atom hiddenState = atom("_NET_WM_STATE_HIDDEN");
  double s = scale();
  double h = screenHeight();
  std::vector<unsigned long> watched;
  for (unsigned long client : stacking) {
    Window w = static_cast<Window>(client);
    if (ours(w)) continue;
    // Its events tell when it moves, shows, hides or changes workspace.
    watched.push_back(w);
    if (!surfaceWatched(w)) select(w, true);
    auto types = property(w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
    if (!types.empty() && !has(types, normal)) continue;
    if (has(property(w, atom("_NET_WM_STATE"), XA_ATOM), hiddenState)) continue;
    auto desktop = property(w, atom("_NET_WM_DESKTOP"), XA_CARDINAL);
    if (!desktop.empty() && !current.empty() && desktop[0] != current[0] && desktop[0] != kAllDesktops) continue;
    auto frame = frameOf(w);
    if (!frame || frame->width <= 0 || frame->height <= 0) continue;
    auto px = [](long v) { return static_cast<double>(v); };
    Rect r{{px(frame->x) / s, h - px(frame->y + frame->height) / s}, {px(frame->width) / s, px(frame->height) / s}};
    surfaces_.push_back(Surface{client, r});
  }
  for (unsigned long w : surfaceWindows_) {
    bool kept = std::find(watched.begin(), watched.end(), w) != watched.end();
    if (!kept && !(w == watchedWindow_ && watchedByUs_)) select(static_cast<Window>(w), false);
  }
  surfaceWindows_ = std::move(watched);
}

void GtkPlatform::surfacesEvent(void* xevent) {
  auto* e = static_cast<XEvent*>(xevent);
  if (screenSaverEvent_ >= 0 && e->type == screenSaverEvent_ + ScreenSaverNotify) {
    screenSaverOn_ = reinterpret_cast<XScreenSaverNotifyEvent*>(e)->state == ScreenSaverOn;
    desktopMayHaveChanged();
    return;
  }
  if (!surfacesOn_ || surfacesDirty_) return;
  Window root = DefaultRootWindow(xdisplay());
  switch (e->type) {
    case PropertyNotify: {
      Atom a = e->xproperty.atom;
      if (e->xproperty.window == root) {
        if (a == atom("_NET_CLIENT_LIST_STACKING") || a == atom("_NET_CURRENT_DESKTOP")) surfacesDirty_ = true;
      } else if (surfaceWatched(e->xproperty.window) &&
                 (a == atom("_NET_FRAME_EXTENTS") || a == atom("_NET_WM_STATE") || a == atom("_NET_WM_DESKTOP"))) {
        surfacesDirty_ = true;
      }
      return;
    }
    case ConfigureNotify:
      if (surfaceWatched(e->xconfigure.window)) surfacesDirty_ = true;
      return;
    case MapNotify:
      if (surfaceWatched(e->xmap.window)) surfacesDirty_ = true;
      return;
    case UnmapNotify:
      if (surfaceWatched(e->xunmap.window)) surfacesDirty_ = true;
      return;
    case DestroyNotify:
      if (surfaceWatched(e->xdestroywindow.window)) surfacesDirty_ = true;
      return;
    default:
      return;
  }
}

}  // namespace tavi
