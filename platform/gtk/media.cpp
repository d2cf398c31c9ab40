// Pictures (GdkPixbuf), sounds (a GStreamer playbin each, started on
// demand, so a program with sound switched off never loads GStreamer), the
// save and open dialogs, and handing links to the default browser.
#include <unistd.h>

#include <algorithm>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

// Data for a sound's bus watch: the platform and the sound's ref. soundMessage looks the player up
// by ref on each message, and freeWatch deletes this when the watch is removed.
struct SoundWatch {
  GtkPlatform* platform;
  Ref sound;
};

// Returning G_SOURCE_CONTINUE keeps the watch for the sound's whole life, so each later play is
// heard on the same watch.
gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* watch = static_cast<SoundWatch*>(data);
  watch->platform->soundMessage(watch->sound, message);
  return G_SOURCE_CONTINUE;
}

void freeWatch(gpointer data) { delete static_cast<SoundWatch*>(data); }

// Checked before GStreamer is started, so a missing or unreadable file costs no initialisation.
bool readableFile(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && ::access(path.c_str(), R_OK) == 0;
}

// Blocks in gtk_dialog_run until the user answers. A null name makes an open dialog; a given name
// is proposed, and overwriting is confirmed first. Cancel, or a choice with no local filename,
// gives nullopt.
std::optional<std::string> runChooser(GtkWindow* parent, GtkFileChooserAction action, const char* title,
                                      const char* accept, const std::string* name) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (name) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name->c_str());
  }
  std::optional<std::string> path;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = std::string(file);
      g_free(file);
    }
  }
  gtk_widget_destroy(dialog);
  return path;
}

}  // namespace

// Ref 0 means failure here, as in loadSound.
Ref GtkPlatform::loadImage(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) return 0;
  return add(Picture{pixbuf});
}

Ref GtkPlatform::loadSound(const std::string& path) {
  if (!readableFile(path)) return 0;
  // GStreamer is initialised on the first sound only. A failed init leaves gstReady_ false, so the
  // next load tries again.
  if (!gstReady_) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return 0;
    gstReady_ = true;
  }
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) return 0;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    gst_object_unref(playbin);
    return 0;
  }
  // Audio only: no video sink is ever made.
  constexpr guint kPlayAudio = 1u << 1;
  g_object_set(playbin, "uri", uri, "flags", kPlayAudio, nullptr);
  g_free(uri);
  // The player is added first so that the watch can carry its ref; busWatch is filled in
  // afterwards.
  Ref ref = add(SoundPlayer{playbin, 0});
  GstBus* bus = gst_element_get_bus(playbin);
  findAs<SoundPlayer>(ref)->busWatch = gst_bus_add_watch_full(bus, G_PRIORITY_DEFAULT, onBusMessage, new SoundWatch{this, ref}, freeWatch);
  gst_object_unref(bus);
  return ref;
}

void GtkPlatform::soundMessage(Ref sound, GstMessage* message) {
  SoundPlayer* o = findAs<SoundPlayer>(sound);
  // Every other bus message is ignored.
  if (!o || !o->playbin) return;
  // A finished or failed sound gives the audio device back at once.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
    gst_element_set_state(o->playbin, GST_STATE_NULL);
}

void GtkPlatform::setVolume(Ref sound, float volume) {
  SoundPlayer* o = findAs<SoundPlayer>(sound);
  if (!o || !o->playbin) return;
  // Clamped to 0..1: 1.5 plays at full volume, -0.2 is silent.
  g_object_set(o->playbin, "volume", static_cast<double>(std::clamp(volume, 0.0f, 1.0f)), nullptr);
}

// A sound that is already playing is cut off and started over.
void GtkPlatform::play(Ref sound) {
  SoundPlayer* o = findAs<SoundPlayer>(sound);
  if (!o || !o->playbin) return;
  // From the start, as a stopped sound plays again on macOS.
  gst_element_set_state(o->playbin, GST_STATE_NULL);
  gst_element_set_state(o->playbin, GST_STATE_PLAYING);
}

void GtkPlatform::stop(Ref sound) {
  SoundPlayer* o = findAs<SoundPlayer>(sound);
  if (!o || !o->playbin) return;
  gst_element_set_state(o->playbin, GST_STATE_NULL);
}

std::optional<std::string> GtkPlatform::runSavePanel(const std::string& suggestedName) {
  // The settings window, when there is one, is the parent of the modal dialog; otherwise the
  // dialog has no parent.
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
  // A hidden settings window is not used as the parent. Returns false when GTK cannot show the
  // link.
  GtkWindow* window = parent && gtk_widget_get_visible(parent->window) ? GTK_WINDOW(parent->window) : nullptr;
  return gtk_show_uri_on_window(window, url.c_str(), GDK_CURRENT_TIME, nullptr) != FALSE;
}

}  // namespace tavi
