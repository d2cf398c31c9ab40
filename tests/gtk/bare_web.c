/* The yardstick for showing the settings: the least a WebKitGTK program
 * does to show the same page from a cold start (a window named "bareweb"
 * with one web view loading the file given), made as the settings window's
 * program makes its own. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) g_print("loaded\n");
}

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bareweb");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 752);
  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, NULL);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(loaded), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gchar* uri = g_filename_to_uri(argv[1], NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
