// Pictures (GdkPixbuf), the save and open dialogs, and handing links to
// the default browser.
#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

std::optional<std::string> runChooser(GtkWindow* parent, GtkFileChooserAction action, const char* title,
                                      const char* accept, const std::string* name) {
  // Modal and limited to local files. With a `name` (the save case) it fills in that name and asks
  // before overwriting an existing file.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (name) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name->c_str());
  }
  std::optional<std::string> path;
  // gtk_dialog_run blocks in its own main loop until the user answers; only Accept with a file
  // name yields a path, and cancel gives nothing.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = std::string(file);
      g_free(file);
    }
  }
  // Destroyed on every path, whether a file was chosen or not.
  gtk_widget_destroy(dialog);
  return path;
}

}  // namespace

Ref GtkPlatform::loadImage(const std::string& path) {
  // Any decoding error is dropped; an unreadable file gives ref 0.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) return 0;
  return add(Picture{pixbuf});
}

std::optional<std::string> GtkPlatform::runSavePanel(const std::string& suggestedName) {
  // The settings window is the parent when it exists; otherwise the dialog has none.
  WidgetWindow* parent = findAs<WidgetWindow>(settingsWindow_);
  return runChooser(parent ? GTK_WINDOW(parent->window) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "Save", "_Save",
                    &suggestedName);
}

std::optional<std::string> GtkPlatform::runOpenPanel() {
  WidgetWindow* parent = findAs<WidgetWindow>(settingsWindow_);
  return runChooser(parent ? GTK_WINDOW(parent->window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "Open", "_Open",
                    nullptr);
}

bool GtkPlatform::openURL(const std::string& url) {
  WidgetWindow* parent = findAs<WidgetWindow>(settingsWindow_);
  // The settings window is used as parent only while it is visible; the result is whether the
  // launch succeeded.
  GtkWindow* window = parent && gtk_widget_get_visible(parent->window) ? GTK_WINDOW(parent->window) : nullptr;
  return gtk_show_uri_on_window(window, url.c_str(), GDK_CURRENT_TIME, nullptr) != FALSE;
}

}  // namespace tavi
