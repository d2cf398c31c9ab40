#include "platform/gtk/identity.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <string>

namespace tavi {
namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

void setUpIdentity() {
  g_set_prgname("tavi");
  gdk_set_program_class(kAppClass);
  // The icons lie where an install puts them, relative to the program
  // (the build tree has the same layout), so an install under any prefix
  // and an uninstalled build both find theirs; the icon theme is the last
  // resort.
  GList* icons = nullptr;
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* bin = g_path_get_dirname(exe);
    for (int size : kIconSizes) {
      std::string dir = std::to_string(size) + "x" + std::to_string(size);
      gchar* path = g_build_filename(bin, "..", "share", "icons", "hicolor", dir.c_str(), "apps",
                                     (std::string(kAppClass) + ".png").c_str(), nullptr);
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path, nullptr)) icons = g_list_append(icons, icon);
      g_free(path);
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
