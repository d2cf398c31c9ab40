// Sounds: a GStreamer playbin each, started on demand, so a program with
// sound switched off never loads GStreamer.
#include <unistd.h>

#include <algorithm>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

struct SoundWatch {
  GtkPlatform* platform;
  Ref sound;
};

gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* watch = static_cast<SoundWatch*>(data);
  watch->platform->soundMessage(watch->sound, message);
  return G_SOURCE_CONTINUE;
}

void freeWatch(gpointer data) { delete static_cast<SoundWatch*>(data); }

bool readableFile(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

Ref GtkPlatform::loadSound(const std::string& path) {
  if (!readableFile(path)) return 0;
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
  Ref ref = add(SoundPlayer{playbin, 0});
  GstBus* bus = gst_element_get_bus(playbin);
  findAs<SoundPlayer>(ref)->busWatch =
      gst_bus_add_watch_full(bus, G_PRIORITY_DEFAULT, onBusMessage, new SoundWatch{this, ref}, freeWatch);
  gst_object_unref(bus);
  return ref;
}

void GtkPlatform::soundMessage(Ref sound, GstMessage* message) {
  SoundPlayer* o = findAs<SoundPlayer>(sound);
  if (!o || !o->playbin) return;
  // A finished or failed sound gives the audio device back at once.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
    gst_element_set_state(o->playbin, GST_STATE_NULL);
}

void GtkPlatform::setVolume(Ref sound, float volume) {
  SoundPlayer* o = findAs<SoundPlayer>(sound);
  if (!o || !o->playbin) return;
  g_object_set(o->playbin, "volume", static_cast<double>(std::clamp(volume, 0.0f, 1.0f)), nullptr);
}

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

}  // namespace tavi
