// The settings window and TaVi's other windows. While the settings window is
// in front, the floating windows (cat, toy, footprints, props, the broadcast
// panel) and the cards sit just beneath it, so none of them covers one of
// its controls; when it hides, or the user turns to another window, they
// come back above everything. The settings window also opens no larger than
// the work area of the screen, keeping its designed size where that fits.
#include <algorithm>

#include "platform/gtk/gtk_platform.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tavi {
namespace {

// Room for a window manager's title bar and borders around the content.
constexpr int kFrameAllowanceW = 16;
constexpr int kFrameAllowanceH = 48;

void onSettingsActive(GObject* window, GParamSpec*, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
  platform->yieldToSettings(gtk_window_is_active(GTK_WINDOW(window)));
}

// The window that holds `window` among the root window's children: its
// window manager frame, or itself where nothing reparented it.
Window rootChild(Display* d, Window window) {
  Window w = window;
  for (int depth = 0; depth < 16 && w; ++depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return 0;
}

Window rootChildOf(GtkWidget* widget) {
  GdkWindow* g = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!g || !GDK_IS_X11_WINDOW(g)) return 0;
  return rootChild(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g));
}

}  // namespace

GdkRectangle GtkPlatform::settingsWorkArea() {
  GdkRectangle area{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

void GtkPlatform::fitSettingsWindow(Size designed, Size minimum) {
  settingsDesigned_ = designed;
  settingsMinimum_ = minimum;
  WidgetWindow* o = findAs<WidgetWindow>(settingsWindow_);
  if (!o || !o->window) return;
  GdkRectangle area = settingsWorkArea();
  gint barHeight = 0;
  if (appMenuBar_) gtk_widget_get_preferred_height(appMenuBar_, nullptr, &barHeight);
  int w = static_cast<int>(designed.W);
  int h = static_cast<int>(designed.H) + barHeight;
  if (area.width > 0 && area.height > 0) {
    w = std::max(1, std::min(w, area.width - kFrameAllowanceW));
    h = std::max(1, std::min(h, area.height - kFrameAllowanceH));
  }
  // The page's minimum gives way too on a screen smaller than it.
  int minW = std::min(static_cast<int>(minimum.W), w);
  int minH = std::max(1, std::min(static_cast<int>(minimum.H), h - barHeight));
  // The page's view comes after the window (once the cat is on screen) and
  // goes while the window is hidden a while; each new one is fitted here.
  if (o->webView) gtk_widget_set_size_request(GTK_WIDGET(o->webView), minW, minH);
  if (gtk_widget_get_realized(o->window)) {
    gint curW = 0, curH = 0;
    gtk_window_get_size(GTK_WINDOW(o->window), &curW, &curH);
    if (curW > w || curH > h) gtk_window_resize(GTK_WINDOW(o->window), std::min(curW, w), std::min(curH, h));
  } else {
    gtk_window_set_default_size(GTK_WINDOW(o->window), w, h);
  }
}

void GtkPlatform::watchSettingsWindow(GtkWidget* window) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(onSettingsActive), this);
  // The menu's keys (menus.cpp), once it is built.
  if (accels_) gtk_window_add_accel_group(GTK_WINDOW(window), accels_);
}

void GtkPlatform::stackBelowSettings(Ref ref) {
  WidgetWindow* settings = findAs<WidgetWindow>(settingsWindow_);
  if (!settings || !settings->window || ref == settingsWindow_) return;
  Window sibling = rootChildOf(settings->window);
  Window xid = 0;
  if (PicturePanel* panel = findAs<PicturePanel>(ref)) {
    xid = panel->xid;
  } else if (WidgetWindow* w = findAs<WidgetWindow>(ref)) {
    xid = rootChildOf(w->window);
  }
  if (!sibling || !xid || sibling == xid) return;
  GdkDisplay* display = gdk_display_get_default();
  Display* d = GDK_DISPLAY_XDISPLAY(display);
  XWindowChanges changes{};
  changes.sibling = sibling;
  changes.stack_mode = Below;
  // A window that a window manager reparented meanwhile answers BadMatch.
  gdk_x11_display_error_trap_push(display);
  XConfigureWindow(d, xid, CWSibling | CWStackMode, &changes);
  XFlush(d);
  gdk_x11_display_error_trap_pop_ignored(display);
}

bool GtkPlatform::isCard(Ref ref) {
  WidgetWindow* w = findAs<WidgetWindow>(ref);
  return w && w->keepAbove && w->window && ref != settingsWindow_;
}

void GtkPlatform::yieldToSettings(bool yield) {
  if (yield && !isVisible(settingsWindow_)) yield = false;
  if (yield == yielding_) {
    if (yield) restackBelowSettings();
    return;
  }
  yielding_ = yield;
  for (auto& [ref, o] : objects_) {
    if (isCard(ref)) gtk_window_set_keep_above(GTK_WINDOW(std::get<WidgetWindow>(o).window), yield ? FALSE : TRUE);
  }
  if (yield) {
    restackBelowSettings();
    return;
  }
  raiseFloating();
  for (auto& [ref, o] : objects_) {
    if (!isCard(ref) || !isVisible(ref)) continue;
    if (GdkWindow* w = gtk_widget_get_window(std::get<WidgetWindow>(o).window)) gdk_window_raise(w);
  }
}

void GtkPlatform::restackBelowSettings() {
  for (auto& [ref, o] : objects_) {
    WindowPart* part = findWindow(ref);
    if (part && (part->floating || isCard(ref)) && isVisible(ref)) stackBelowSettings(ref);
  }
}

}  // namespace tavi
