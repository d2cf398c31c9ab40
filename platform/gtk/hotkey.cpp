// F2 from any application: a passive key grab on the root window. The grab
// is made for F2 alone under every combination of the lock modifiers (Caps
// Lock, Num Lock), which X11 would otherwise count as modifiers. Another
// client holding the key makes the server refuse (BadAccess); the program
// then runs without a hot key.
//
// Also the program's X event filter, which sees every event before GDK: the
// hot key, the picture panels' mouse events and the second instance's call.
#include "platform/gtk/gtk_platform.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace tavi {
namespace {

constexpr unsigned int kLockCombinations[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

void GtkPlatform::grabHotkey(bool grab) {
  GdkDisplay* display = gdk_display_get_default();
  if (display && !GDK_IS_X11_DISPLAY(display) && !grab) closePortalShortcut();
  if (!display || !GDK_IS_X11_DISPLAY(display) || !hotkeyCode_) return;
  if (!grab && !hotkeyGrabbed_) return;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Window root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display);
  for (unsigned int mods : kLockCombinations) {
    if (grab) {
      XGrabKey(x, hotkeyCode_, mods, root, False, GrabModeAsync, GrabModeAsync);
    } else {
      XUngrabKey(x, hotkeyCode_, mods, root);
    }
  }
  int error = gdk_x11_display_error_trap_pop(display);
  hotkeyGrabbed_ = grab && error == 0;
  if (grab) {
    hotkeyState_ = error == 0           ? DesktopCapabilities::HotkeyState::Ours
                   : error == BadAccess ? DesktopCapabilities::HotkeyState::Taken
                                        : DesktopCapabilities::HotkeyState::Unavailable;
  }
  if (grab && error != 0) {
    // Refused: give back the combinations that were granted.
    gdk_x11_display_error_trap_push(display);
    for (unsigned int mods : kLockCombinations) XUngrabKey(x, hotkeyCode_, mods, root);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
}

Ref GtkPlatform::installHotkey() {
  GdkDisplay* display = gdk_display_get_default();
  // Natively on Wayland no client sees keys meant for another: the desktop
  // portal binds the key, where it offers to.
  if (display && !GDK_IS_X11_DISPLAY(display)) return bindPortalShortcut() ? add(HotkeyGrab{}) : 0;
  if (!display || !GDK_IS_X11_DISPLAY(display) || hotkeyGrabbed_) return 0;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  hotkeyCode_ = XKeysymToKeycode(x, XK_F2);
  if (!hotkeyCode_) return 0;
  // Held down, the key repeats as presses only, so one press toggles once.
  XkbSetDetectableAutoRepeat(x, True, nullptr);
  grabHotkey(true);
  if (!hotkeyGrabbed_) return 0;
  return add(HotkeyGrab{});
}

GdkFilterReturn GtkPlatform::xEvent(void* xevent) {
  auto* e = static_cast<XEvent*>(xevent);
  if (panelEvent(xevent)) return GDK_FILTER_REMOVE;
  desktopEvent(xevent);
  switch (e->type) {
    case KeyPress:
    case KeyRelease:
      if (!hotkeyGrabbed_ || static_cast<int>(e->xkey.keycode) != hotkeyCode_ ||
          e->xkey.window != DefaultRootWindow(e->xkey.display))
        return GDK_FILTER_CONTINUE;
      if (e->type == KeyRelease) {
        hotkeyDown_ = false;
      } else if (!hotkeyDown_) {
        hotkeyDown_ = true;
        if (delegate_) delegate_->hotkey();
      }
      return GDK_FILTER_REMOVE;
    case ClientMessage:
      if (instanceWindow_ && e->xclient.window == instanceWindow_ && e->xclient.message_type == reopenAtom_) {
        if (delegate_) delegate_->reopen();
        return GDK_FILTER_REMOVE;
      }
      return GDK_FILTER_CONTINUE;
    default:
      return GDK_FILTER_CONTINUE;
  }
}

}  // namespace tavi
