// Which road the program takes through the session (wayland.cpp), without
// any toolkit header, so the tests can ask it too.
#pragma once

#include "platform/platform.h"

namespace tavi {

// The GDK backend for this session, chosen before GTK starts: native
// Wayland where the compositor offers layer-shell, X11 (through XWayland on
// a Wayland session) elsewhere; TAVI_BACKEND=x11|wayland forces one.
struct SessionChoice {
  DesktopCapabilities::SessionKind kind = DesktopCapabilities::SessionKind::X11;
  const char* backend = "x11";
};
SessionChoice chooseSession();

}  // namespace tavi
