#include "platform/gtk/identity.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <string>

namespace tavi {
namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

void setUpIdentity() {
  // On Wayland a window's app id is the program name, and docks match it
  // against the desktop entry's name; on X11 the entry is matched by the
  // class, and the instance stays the command's name.
  GdkDisplay* display = gdk_display_get_default();
  g_set_prgname(display && GDK_IS_WAYLAND_DISPLAY(display) ? kAppClass : "tavi");
  gdk_set_program_class(kAppClass);
  // The icons lie where an install puts them, relative to the program
  // (the build tree has the same layout), so an install under any prefix
  // and an uninstalled build both find theirs; the icon theme is the last
  // resort.
  GList* icons = nullptr;
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* bin = g_path_get_dirname(exe);
    // tavi-settings lies one level deeper, in <prefix>/libexec/tavi.
    for (const char* up : {"..", "../.."}) {
      for (int size : kIconSizes) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        gchar* path = g_build_filename(bin, up, "share", "icons", "hicolor", dir.c_str(), "apps",
                                       (std::string(kAppClass) + ".png").c_str(), nullptr);
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path, nullptr)) icons = g_list_append(icons, icon);
        g_free(path);
      }
      if (icons) break;
    }
    g_free(bin);
    g_free(exe);
  }
  if (icons) {
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  } else {
    gtk_window_set_default_icon_name(kAppClass);
  }
}

}  // namespace tavi
