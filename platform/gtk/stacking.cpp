// The settings window and TaVi's other windows. While the settings window is
// in front, the floating windows (cat, toy, footprints, props, the broadcast
// panel) and the cards sit just beneath it, so none of them covers one of
// its controls; when it hides, or the user turns to another window, they
// come back above everything. The settings window is tavi-settings's; it
// tells when it is active and which X window it is (page_proxy.cpp).
#include <algorithm>

#include "platform/gtk/gtk_platform.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tavi {
namespace {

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

}  // namespace

void GtkPlatform::stackBelowSettings(Ref ref) {
  if (!hostXid_ || ref == settingsWindow_) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* d = GDK_DISPLAY_XDISPLAY(display);
  // The settings window is another program's: its frame is found from the
  // X window it told of. A window gone meanwhile answers with an error.
  gdk_x11_display_error_trap_push(display);
  Window sibling = rootChild(d, hostXid_);
  gdk_x11_display_error_trap_pop_ignored(display);
  Window xid = 0;
  if (PicturePanel* panel = findAs<PicturePanel>(ref)) {
    xid = panel->xid;
  } else if (WidgetWindow* w = findAs<WidgetWindow>(ref)) {
    GdkWindow* g = w->window ? gtk_widget_get_window(w->window) : nullptr;
    if (g && GDK_IS_X11_WINDOW(g)) xid = rootChild(d, GDK_WINDOW_XID(g));
  }
  if (!sibling || !xid || sibling == xid) return;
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
  return w && w->keepAbove && w->window;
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
