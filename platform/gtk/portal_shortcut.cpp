// F2 natively on Wayland: the desktop portal's GlobalShortcuts.
//
// A Wayland client hears keys only while it has the focus, and the cat's
// surfaces never take it. Where the desktop portal offers GlobalShortcuts,
// the program opens a session there and asks for one shortcut, "toggle",
// with F2 as the preferred key; the desktop may ask the user first and may
// bind another key. Each press arrives as the portal's Activated signal.
// The start waits a moment for the answer; until the portal has answered,
// and where it answers no, the capability panel says there is no global key.
//
// Every step of the portal answers twice: the call returns a request's
// path at once, and the request's Response signal carries the outcome. The
// signal is subscribed to before the call, at the path the portal will use
// (its documented form from the caller's bus name and a token), so no
// answer can come before anyone listens.
#include <unistd.h>

#include <string>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kShortcutId[] = "toggle";
constexpr int kCallTimeoutMs = 2000;
// How long the start waits for the binding: a portal answers at once unless
// it asks the user, and then its answer comes later.
constexpr gint64 kStartWaitUs = 1500 * 1000;

// One step waiting for its Response.
struct PortalStep {
  GtkPlatform* platform;
  const char* name;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
  auto* step = static_cast<PortalStep*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  step->platform->portalResponse(step->name, response, results);
  g_variant_unref(results);
}

void onActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const char* session = nullptr;
  const char* id = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
  static_cast<GtkPlatform*>(self)->portalActivated(session, id);
}

// The path of the request the portal makes for `token` (":1.42" asks at
// .../request/1_42/token).
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

std::string newToken(const char* what) {
  static unsigned counter = 0;
  return std::string("tavi_") + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Listens for the Response of the request `token` names, for `step`; the
// subscription lasts as long as the portal session (each request's path is
// new, and answers once).
guint awaitResponse(GDBusConnection* bus, GtkPlatform* platform, const char* step, const std::string& token) {
  auto* s = new PortalStep{platform, step};
  return g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Request", "Response",
                                            requestPath(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                            onResponse, s, [](gpointer p) { delete static_cast<PortalStep*>(p); });
}

void onCallDone(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  // Refused outright: no Response follows.
  g_error_free(error);
  static_cast<GtkPlatform*>(self)->portalResponse("failed", 2, nullptr);
}

gboolean onPortalPoll(gpointer self) {
  static_cast<GtkPlatform*>(self)->pollPortal();
  return G_SOURCE_CONTINUE;
}

gboolean onStartWaitOver(gpointer over) {
  *static_cast<bool*>(over) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

bool GtkPlatform::bindPortalShortcut() {
  hotkeyState_ = DesktopCapabilities::HotkeyState::Unavailable;
  if (portalBus_ || !sessionBusKnown()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // A portal without the interface answers the property with an error.
  GVariant* version = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", kShortcuts, "version"), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!version) {
    g_object_unref(bus);
    return false;
  }
  g_variant_unref(version);
  portalBus_ = bus;
  portalSignals_.push_back(g_dbus_connection_signal_subscribe(bus, nullptr, kShortcuts, "Activated", kPortalPath,
                                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onActivated, this,
                                                              nullptr));
  std::string token = newToken("create");
  // The answers are awaited in a context of their own, so that the start
  // can wait for them without running anything else of the program's.
  portalContext_ = g_main_context_new();
  portalPending_ = true;
  g_main_context_push_thread_default(portalContext_);
  portalSignals_.push_back(awaitResponse(bus, this, "create", token));
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(newToken("session").c_str()));
  g_dbus_connection_call(bus, kPortal, kPortalPath, kShortcuts, "CreateSession", g_variant_new("(a{sv})", &options),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, onCallDone, this);
  bool over = false;
  GSource* timeout = g_timeout_source_new(static_cast<guint>(kStartWaitUs / 1000));
  g_source_set_callback(timeout, onStartWaitOver, &over, nullptr);
  g_source_attach(timeout, portalContext_);
  while (portalPending_ && !over) g_main_context_iteration(portalContext_, TRUE);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_main_context_pop_thread_default(portalContext_);
  // Still asking the user: the answer is looked for a few times a second.
  if (portalPending_) portalPoll_ = g_timeout_add(100, onPortalPoll, this);
  return true;
}

void GtkPlatform::pollPortal() {
  while (portalContext_ && g_main_context_iteration(portalContext_, FALSE)) {
  }
  if (!portalPending_ && portalPoll_) {
    g_source_remove(portalPoll_);
    portalPoll_ = 0;
  }
}

void GtkPlatform::portalResponse(const char* step, guint32 response, GVariant* results) {
  using H = DesktopCapabilities::HotkeyState;
  if (!portalBus_) return;
  std::string name = step;
  // 0 is success; 1 the user said no; 2 anything else.
  if (response != 0 || !results) {
    hotkeyState_ = H::Unavailable;
    portalPending_ = false;
    return;
  }
  if (name == "create") {
    const char* session = nullptr;
    if (!g_variant_lookup(results, "session_handle", "&s", &session) &&
        !g_variant_lookup(results, "session_handle", "&o", &session)) {
      hotkeyState_ = H::Unavailable;
      portalPending_ = false;
      return;
    }
    portalSession_ = session;
    std::string token = newToken("bind");
    portalSignals_.push_back(awaitResponse(portalBus_, this, "bind", token));
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string("Pause or resume the cat"));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string("F2"));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(sa{sv})", kShortcutId, &shortcut);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(portalBus_, kPortal, kPortalPath, kShortcuts, "BindShortcuts",
                           g_variant_new("(oa(sa{sv})sa{sv})", session, &list, "", &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, onCallDone, this);
    return;
  }
  if (name == "bind") {
    // The shortcuts the desktop bound: ours is there, unless the user
    // left it out.
    bool bound = false;
    if (GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
      GVariantIter iter;
      g_variant_iter_init(&iter, shortcuts);
      const char* id = nullptr;
      GVariant* properties = nullptr;
      while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
        if (std::string(id) == kShortcutId) bound = true;
      }
      g_variant_unref(shortcuts);
    }
    hotkeyState_ = bound ? H::Ours : H::Unavailable;
    portalPending_ = false;
  }
}

void GtkPlatform::portalActivated(const char* session, const char* id) {
  if (portalSession_.empty() || portalSession_ != session || std::string(id) != kShortcutId) return;
  if (hotkeyState_ != DesktopCapabilities::HotkeyState::Ours) return;
  if (delegate_) delegate_->hotkey();
}

void GtkPlatform::closePortalShortcut() {
  if (!portalBus_) return;
  for (guint id : portalSignals_) g_dbus_connection_signal_unsubscribe(portalBus_, id);
  portalSignals_.clear();
  if (!portalSession_.empty()) {
    g_dbus_connection_call(portalBus_, kPortal, portalSession_.c_str(), "org.freedesktop.portal.Session", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(portalBus_, nullptr, nullptr);
  }
  portalSession_.clear();
  hotkeyState_ = DesktopCapabilities::HotkeyState::Unavailable;
  portalPending_ = false;
  if (portalPoll_) g_source_remove(portalPoll_);
  portalPoll_ = 0;
  g_object_unref(portalBus_);
  portalBus_ = nullptr;
  if (portalContext_) g_main_context_unref(portalContext_);
  portalContext_ = nullptr;
}

}  // namespace tavi
