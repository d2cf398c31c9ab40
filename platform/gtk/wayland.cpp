// Which road the program takes through the session, decided before GTK
// opens a display (GDK cannot change its backend afterwards).
//
// The cat floats above every window, is placed anywhere on its monitor and
// lets the mouse through its transparent pixels. Native Wayland allows that
// only through the layer-shell protocol (wlroots compositors, KDE Plasma,
// COSMIC and others); where the compositor does not offer it (GNOME), the
// program runs through XWayland as on X11. The question is asked with a
// short connection of its own, closed again before GTK makes its own.
#include "platform/gtk/session.h"

#include <glib.h>
#include <wayland-client.h>

#include <cstring>
#include <string>

namespace tavi {
namespace {

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

// Whether the compositor at WAYLAND_DISPLAY answers and offers layer-shell.
bool compositorOffersLayerShell() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool found = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &found);
  // One round trip: the compositor lists every global it has before
  // answering.
  if (wl_display_roundtrip(display) < 0) found = false;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return found;
}

}  // namespace

SessionChoice chooseSession() {
  using K = DesktopCapabilities::SessionKind;
  const char* forced = g_getenv("TAVI_BACKEND");
  std::string force = forced ? forced : "";
  const char* waylandDisplay = g_getenv("WAYLAND_DISPLAY");
  const char* type = g_getenv("XDG_SESSION_TYPE");
  bool waylandSession = (waylandDisplay && *waylandDisplay) || (type && std::string(type) == "wayland");
  if (force == "wayland") return {K::Wayland, "wayland"};
  if (force == "x11") return {waylandSession ? K::XWaylandChosen : K::X11, "x11"};
  if (!waylandSession) return {K::X11, "x11"};
  if (waylandDisplay && *waylandDisplay && compositorOffersLayerShell()) return {K::Wayland, "wayland"};
  return {K::XWayland, "x11"};
}

}  // namespace tavi
