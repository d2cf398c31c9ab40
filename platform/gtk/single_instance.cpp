// One cat per user and display. The first instance owns an X selection
// named after the user; a later one finds the owner, asks it to show its
// settings (as clicking the Dock icon would on macOS) and ends. The check
// and the claim happen under a server grab, so two instances started at
// once cannot both win.
#include <unistd.h>

#include <string>

#include "platform/gtk/gtk_platform.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tavi {

bool GtkPlatform::claimInstance() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return true;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Window root = DefaultRootWindow(x);
  std::string selection = "_TAVI_INSTANCE_" + std::to_string(::getuid());
  instanceAtom_ = XInternAtom(x, selection.c_str(), False);
  reopenAtom_ = XInternAtom(x, "_TAVI_REOPEN", False);

  XGrabServer(x);
  Window owner = XGetSelectionOwner(x, instanceAtom_);
  if (owner == None) {
    XSetWindowAttributes attributes{};
    Window mine = XCreateWindow(x, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, &attributes);
    XSetSelectionOwner(x, instanceAtom_, mine, CurrentTime);
    instanceWindow_ = mine;
  }
  XUngrabServer(x);
  XFlush(x);
  if (owner == None) return true;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = owner;
  event.xclient.message_type = reopenAtom_;
  event.xclient.format = 32;
  gdk_x11_display_error_trap_push(display);
  XSendEvent(x, owner, False, NoEventMask, &event);
  XSync(x, False);
  // An owner that vanished in between leaves the field to this instance.
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    instanceWindow_ = 0;
    Window mine = XCreateWindow(x, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    XSetSelectionOwner(x, instanceAtom_, mine, CurrentTime);
    XFlush(x);
    instanceWindow_ = mine;
    return true;
  }
  return false;
}

}  // namespace tavi
