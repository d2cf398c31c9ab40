// tavi-settings: the settings window of TaVi, in a process of its own.
//
// The cat's program starts this with one end of a socket pair as file
// descriptor 3 and speaks JSON lines over it (see page_link.h). This program
// only shows the page and relays: every message the page posts goes to the
// cat's program as it came, every script the cat's program sends runs in the
// page, and every decision (what a message does, which link opens in the
// browser) is taken over there. It keeps no file of TaVi's; WebKit's own
// storage (the page's remembered language) and the answer of its sandbox
// check (in the user's cache folder) are all it writes. When the socket
// closes, for whatever reason, it ends.
//
// The window shows at once, in the page's colours with one line in the
// page's language; the web view is made once that is on screen.
//
// The web boundary: the top frame shows the page's own document and nothing
// else. A navigation anywhere else is refused here; links to the outside are
// handed to the cat's program, which opens what it allows in the user's
// browser. Drops onto the window never reach WebKit, so a dropped file or
// text cannot replace the page. The bridge scripts are injected only into
// the page's own address, and a message that arrives while anything else is
// in the top frame is dropped. The web process runs in WebKit's sandbox
// where the system can run one.
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/gtk/identity.h"
#include "platform/gtk/page_link.h"

namespace {

using Json = nlohmann::json;

constexpr const char* kBridgeWorld = "tavi-bridge";
// Room for a window manager's title bar and borders around the content.
constexpr int kFrameAllowanceW = 16;
constexpr int kFrameAllowanceH = 48;

struct Host {
  int fd = -1;
  std::string inbox;
  std::string outbox;
  guint outWatch = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string pageURI;  // without fragment
  std::string handler;
  bool expectingLoad = false;  // our own load of the page is under way
  bool wantShown = false;
  bool active = false;
  bool sentXid = false;
  int frame[4] = {0, 0, 0, 0};  // last sent: x, y, width, height
};

Host host;

// ------------------------------------------------------------ the link

gboolean onWritable(gint fd, GIOCondition, gpointer);

void flush() {
  while (!host.outbox.empty()) {
    ssize_t n = write(host.fd, host.outbox.data(), host.outbox.size());
    if (n > 0) {
      host.outbox.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!host.outWatch) host.outWatch = g_unix_fd_add(host.fd, G_IO_OUT, onWritable, nullptr);
      return;
    }
    // The cat's program is gone: nothing here is worth keeping.
    gtk_main_quit();
    return;
  }
}

gboolean onWritable(gint, GIOCondition, gpointer) {
  host.outWatch = 0;
  flush();
  return G_SOURCE_REMOVE;
}

void send(const Json& message) {
  host.outbox += message.dump(-1, ' ', false, Json::error_handler_t::replace);
  host.outbox += '\n';
  if (!host.outWatch) flush();
}

// ------------------------------------------------------------ the page

std::string withoutFragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

bool showingPage() {
  const char* uri = host.view ? webkit_web_view_get_uri(host.view) : nullptr;
  return uri && withoutFragment(uri) == host.pageURI;
}

// A JavaScript string literal holding `text` (plain ASCII here).
std::string jsString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

void addScript(WebKitUserContentManager* content, const std::string& source, const char* world) {
  // Only the page's own address gets the scripts: another document that
  // somehow reached the top frame finds no bridge.
  std::string pattern = host.pageURI + "*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// WebKitGTK's message signal does not say which frame posted, so the handler
// lives in an isolated script world where no page script runs; the script
// injected there into the top frame passes on what the page hands it as a
// DOM event. The page sees the usual
// `window.webkit.messageHandlers.<name>.postMessage`, defined by a second
// script in the top frame only: in sub-frames that object does not exist.
void installBridge(WebKitUserContentManager* content) {
  std::string event = jsString("tavi-bridge:" + host.handler);
  std::string name = jsString(host.handler);
  addScript(content,
            "(function () {"
            "  var h = window.webkit.messageHandlers[" +
                name +
                "];"
                "  document.addEventListener(" +
                event +
                ", function (e) {"
                "    h.postMessage(typeof e.detail === 'string' ? e.detail : null);"
                "  }, true);"
                "})();",
            kBridgeWorld);
  addScript(content,
            "(function () {"
            "  var doc = document;"
            "  var handler = Object.freeze({ postMessage: function (body) {"
            "    doc.dispatchEvent(new CustomEvent(" +
                event +
                ", { detail: typeof body === 'string' ? body : null }));"
                "  } });"
                "  var handlers = {}; handlers[" +
                name +
                "] = handler;"
                "  Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: "
                "Object.freeze(handlers) }) });"
                "})();",
            nullptr);
}

void dropPlaceholder();

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  if (!showingPage()) return;
  // The page's script runs: what it shows is the page's own.
  dropPlaceholder();
  Json m = {{"t", "msg"}};
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    m["b"] = text ? text : "";
    g_free(text);
  }
  send(m);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What cannot be shown is dropped rather than downloaded.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* raw = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string uri = raw ? raw : "";
  bool allow = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && withoutFragment(uri) == host.pageURI) {
    // The page's own load, or a move within it (its tabs' fragments); the
    // page's file loaded anew (dropped, say) would lose what it holds.
    const char* current = webkit_web_view_get_uri(host.view);
    allow = host.expectingLoad ||
            (current && withoutFragment(current) == host.pageURI && uri.find('#') != std::string::npos);
  }
  if (allow) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // A link to the outside: the cat's program decides whether the browser
  // opens it. Local files and the like are simply refused.
  gchar* scheme = raw ? g_uri_parse_scheme(raw) : nullptr;
  bool outside = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0 ||
                            g_ascii_strcasecmp(scheme, "mailto") == 0);
  g_free(scheme);
  if (outside && showingPage()) send({{"t", "link"}, {"u", uri}});
  return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) host.expectingLoad = false;
  if (event == WEBKIT_LOAD_FINISHED) {
    dropPlaceholder();
    send({{"t", "loaded"}});
  }
}

// The web process crashed or was killed: the page is gone; ending lets the
// cat's program start afresh when the settings are next shown.
gboolean onWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  gtk_main_quit();
  return TRUE;
}

// ------------------------------------------------------------ the window

void sendXid() {
  if (host.sentXid || !host.window) return;
  GdkWindow* g = gtk_widget_get_window(host.window);
  if (!g || !GDK_IS_X11_WINDOW(g)) return;
  host.sentXid = true;
  send({{"t", "xid"}, {"id", static_cast<std::uint64_t>(GDK_WINDOW_XID(g))}});
}

void onRealize(GtkWidget*, gpointer) { sendXid(); }

// Where the window's content is on the screen, each time the window manager
// places, moves or resizes it: the cat keeps clear of it at first start.
void sendFrame() {
  GdkWindow* g = host.window ? gtk_widget_get_window(host.window) : nullptr;
  if (!g || !gtk_widget_get_mapped(host.window)) return;
  int x = 0, y = 0;
  gdk_window_get_origin(g, &x, &y);
  int w = gdk_window_get_width(g), h = gdk_window_get_height(g);
  if (x == host.frame[0] && y == host.frame[1] && w == host.frame[2] && h == host.frame[3]) return;
  host.frame[0] = x;
  host.frame[1] = y;
  host.frame[2] = w;
  host.frame[3] = h;
  send({{"t", "frame"}, {"x", x}, {"y", y}, {"w", w}, {"h", h}});
}

gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer) {
  sendFrame();
  return FALSE;
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
  sendFrame();
  return FALSE;
}

void onActive(GObject*, GParamSpec*, gpointer) {
  bool active = gtk_window_is_active(GTK_WINDOW(host.window)) && gtk_widget_get_visible(host.window);
  if (active == host.active) return;
  host.active = active;
  send({{"t", "active"}, {"on", active}});
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
  // The cat's program decides; it answers by hiding the window.
  send({{"t", "close"}});
  return TRUE;
}

gboolean onAccel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer entry) {
  send({{"t", "menu"}, {"id", GPOINTER_TO_INT(entry)}});
  return TRUE;
}

// The menu's key equivalents work in this window as in the menu.
void addKeys(const Json& keys) {
  if (!keys.is_array()) return;
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const Json& k : keys) {
    if (!k.is_object() || !k.contains("k") || !k["k"].is_string() || !k.contains("i") || !k["i"].is_number_integer())
      continue;
    std::string key = k["k"].get<std::string>();
    int entry = k["i"].get<int>();
    if (key.size() != 1 || entry < 0 || entry > 64) continue;
    GClosure* closure = g_cclosure_new(G_CALLBACK(onAccel), GINT_TO_POINTER(entry), nullptr);
    gtk_accel_group_connect(group, gdk_unicode_to_keyval(static_cast<unsigned char>(key[0])), GDK_CONTROL_MASK,
                            GTK_ACCEL_VISIBLE, closure);
  }
  gtk_window_add_accel_group(GTK_WINDOW(host.window), group);
  g_object_unref(group);
}

void present() {
  if (!host.window) return;
  gtk_widget_show(host.window);
  GdkWindow* w = gtk_widget_get_window(host.window);
  // A timestamp of now tells window managers the request is not stale.
  guint32 time = w && GDK_IS_X11_WINDOW(w) ? gdk_x11_get_server_time(w) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(host.window), time);
  sendXid();
}

GdkRectangle workArea() {
  GdkRectangle area{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The sandbox check's answer holds while what it depends on stays as it
// was: the same bubblewrap, the same boot, the same namespace switches. A
// changed one asks again; so each start of the window does not pay for a
// process of its own.
std::string sandboxCheckKey(const gchar* bwrap, const gchar* proxy) {
  std::string key = "1";
  for (const gchar* program : {bwrap, proxy}) {
    GStatBuf st;
    key += '|';
    key += program;
    if (g_stat(program, &st) == 0)
      key += ':' + std::to_string(st.st_size) + ':' + std::to_string(static_cast<long long>(st.st_mtime));
  }
  for (const char* file :
       {"/proc/sys/kernel/random/boot_id", "/proc/sys/kernel/unprivileged_userns_clone",
        "/proc/sys/user/max_user_namespaces", "/proc/sys/kernel/apparmor_restrict_unprivileged_userns"}) {
    gchar* text = nullptr;
    key += '|';
    if (g_file_get_contents(file, &text, nullptr, nullptr)) key += g_strstrip(text);
    g_free(text);
  }
  return key;
}

std::string sandboxCheckFile() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "TaVi", "sandbox-check", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

bool sandboxUsable() {
  // WebKit's sandbox needs bubblewrap and xdg-dbus-proxy, and a kernel that
  // lets bubblewrap make its namespaces (containers often do not): tried
  // before the web process depends on it.
  gchar* bwrap = g_find_program_in_path("bwrap");
  gchar* proxy = g_find_program_in_path("xdg-dbus-proxy");
  if (!bwrap || !proxy) {
    g_free(bwrap);
    g_free(proxy);
    return false;
  }
  std::string key = sandboxCheckKey(bwrap, proxy);
  std::string file = sandboxCheckFile();
  gchar* stored = nullptr;
  gsize length = 0;
  if (g_file_get_contents(file.c_str(), &stored, &length, nullptr)) {
    std::string text(stored, length);
    g_free(stored);
    // The key, a line break, then "yes" or "no".
    if (text.size() > key.size() + 1 && text.compare(0, key.size(), key) == 0 && text[key.size()] == '\n') {
      std::string answer = text.substr(key.size() + 1);
      if (answer == "yes" || answer == "no") {
        g_free(bwrap);
        g_free(proxy);
        return answer == "yes";
      }
    }
  }
  gint status = 1;
  const gchar* argv[] = {bwrap, "--ro-bind", "/", "/", "--unshare-all", "--die-with-parent", "true", nullptr};
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                    nullptr, nullptr, &status, nullptr))
    status = 1;
  g_free(bwrap);
  g_free(proxy);
  bool usable = g_spawn_check_wait_status(status, nullptr);
  gchar* folder = g_path_get_dirname(file.c_str());
  // Only a cache: when it cannot be written the check is simply made again.
  if (g_mkdir_with_parents(folder, 0700) == 0) {
    std::string text = key + '\n' + (usable ? "yes" : "no");
    g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
  }
  g_free(folder);
  return usable;
}

// ------------------------------------------------------------ the placeholder

// While the web view starts, the window shows the page's background and one
// calm line in the page's language, drawn here; it goes once the page
// speaks or has loaded.
struct Placeholder {
  GtkWidget* area = nullptr;
  std::string text;
  bool rightToLeft = false;
  GdkRGBA background{0.984, 0.945, 0.902, 1.0};
  GdkRGBA ink{0.227, 0.157, 0.114, 1.0};
  bool drawn = false;
};

Placeholder placeholder;
std::string pendingFragment;
Json pendingOpen;

void makeView();

gboolean makeViewSoon(gpointer) {
  makeView();
  return G_SOURCE_REMOVE;
}

gboolean onPlaceholderDraw(GtkWidget* area, cairo_t* cr, gpointer) {
  gdk_cairo_set_source_rgba(cr, &placeholder.background);
  cairo_paint(cr);
  if (!placeholder.text.empty()) {
    PangoLayout* layout = gtk_widget_create_pango_layout(area, placeholder.text.c_str());
    PangoFontDescription* font = pango_font_description_from_string("Sans 15");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
    pango_layout_set_width(layout, std::max(1, width - 48) * PANGO_SCALE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    int textW = 0, textH = 0;
    pango_layout_get_pixel_size(layout, &textW, &textH);
    gdk_cairo_set_source_rgba(cr, &placeholder.ink);
    cairo_move_to(cr, 24, (height - textH) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  // The web view is made once this has been painted: the window is on
  // screen, in the page's colours, before WebKit's heavy start.
  if (!placeholder.drawn) {
    placeholder.drawn = true;
    g_idle_add(makeViewSoon, nullptr);
  }
  return TRUE;
}

void dropPlaceholder() {
  if (!placeholder.area) return;
  gtk_widget_destroy(placeholder.area);
  placeholder.area = nullptr;
}

// ------------------------------------------------------------ opening

void makeView() {
  if (host.view || !host.window) return;
  const Json& m = pendingOpen;
  auto str = [&](const char* key) { return m.contains(key) && m[key].is_string() ? m[key].get<std::string>() : ""; };
  WebKitWebContext* context = webkit_web_context_new();
  // Local pages only: nothing is worth keeping in memory for a next visit.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (sandboxUsable()) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    std::string read = str("read");
    if (!read.empty()) webkit_web_context_add_path_to_sandbox(context, read.c_str(), TRUE);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!host.handler.empty()) {
    g_signal_connect(content, ("script-message-received::" + host.handler).c_str(), G_CALLBACK(onScriptMessage),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(content, host.handler.c_str(), kBridgeWorld);
    installBridge(content);
  }
  // The views keep the file-URL access switches off and never use the GPU:
  // a page of controls gains nothing from it and software GL costs tens of
  // megabytes.
  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
               "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-webgl", FALSE,
               "enable-page-cache", FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-developer-extras", FALSE, nullptr);
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  // Until the page paints, the view shows the page's own background rather
  // than a white or black flash.
  webkit_web_view_set_background_color(host.view, &placeholder.background);
  // Nothing dropped on the window reaches WebKit, which would load it.
  gtk_drag_dest_unset(GTK_WIDGET(host.view));
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(host.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(onWebProcessGone), nullptr);
  // Beneath the placeholder, which stays on top until the page has spoken.
  gtk_container_add(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(host.window))), GTK_WIDGET(host.view));
  gtk_widget_show(GTK_WIDGET(host.view));
  // Made after the window showed, so the window gave its keyboard focus to
  // nothing: the page's keys (its undo, say) need it.
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
  host.expectingLoad = true;
  webkit_web_view_load_uri(host.view, (host.pageURI + pendingFragment).c_str());
  pendingOpen = Json();
}

void open(const Json& m) {
  if (host.window) return;
  auto str = [&](const char* key) { return m.contains(key) && m[key].is_string() ? m[key].get<std::string>() : ""; };
  auto num = [&](const char* key, int fallback) {
    return m.contains(key) && m[key].is_number() ? std::clamp(m[key].get<int>(), 1, 20000) : fallback;
  };
  std::string path = str("page");
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    gtk_main_quit();
    return;
  }
  host.pageURI = uri;
  g_free(uri);
  host.handler = str("handler");
  pendingOpen = m;
  pendingFragment = str("fragment");
  if (!pendingFragment.empty() && pendingFragment[0] != '#') pendingFragment.clear();
  placeholder.text = str("waiting");
  placeholder.rightToLeft = str("dir") == "rtl";
  gdk_rgba_parse(&placeholder.background, str("background").c_str());
  gdk_rgba_parse(&placeholder.ink, str("ink").c_str());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  host.window = window;
  gtk_window_set_title(GTK_WINDOW(window), str("title").c_str());
  int w = num("w", 1100), h = num("h", 820);
  int minW = num("minW", 750), minH = num("minH", 600);
  GdkRectangle area = workArea();
  if (area.width > 0 && area.height > 0) {
    w = std::max(1, std::min(w, area.width - kFrameAllowanceW));
    h = std::max(1, std::min(h, area.height - kFrameAllowanceH));
  }
  gtk_window_set_default_size(GTK_WINDOW(window), w, h);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
  g_signal_connect(window, "realize", G_CALLBACK(onRealize), nullptr);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(onActive), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), nullptr);
  if (m.contains("keys")) addKeys(m["keys"]);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_widget_set_size_request(overlay, std::min(minW, w), std::min(minH, h));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  placeholder.area = gtk_drawing_area_new();
  gtk_widget_set_direction(placeholder.area, placeholder.rightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  g_signal_connect(placeholder.area, "draw", G_CALLBACK(onPlaceholderDraw), nullptr);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), placeholder.area);
  gtk_widget_show_all(overlay);
  gtk_widget_realize(window);
  if (m.value("show", false)) {
    present();
  } else {
    // Hidden: nothing is painted, so the view is made straight away.
    g_idle_add(makeViewSoon, nullptr);
  }
}

void handle(const Json& m) {
  if (!m.is_object() || !m.contains("t") || !m["t"].is_string()) return;
  std::string t = m["t"].get<std::string>();
  if (t == "open") {
    open(m);
  } else if (t == "show") {
    present();
  } else if (t == "hide") {
    if (host.window) gtk_widget_hide(host.window);
    // Shown again, even in the same place, the cat hears where it is.
    std::fill(std::begin(host.frame), std::end(host.frame), 0);
    if (host.active) {
      host.active = false;
      send({{"t", "active"}, {"on", false}});
    }
  } else if (t == "js") {
    if (!host.view || !m.contains("s") || !m["s"].is_string() || !showingPage()) return;
    const std::string& script = m["s"].get_ref<const std::string&>();
    webkit_web_view_evaluate_javascript(host.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  } else if (t == "end") {
    gtk_main_quit();
  }
}

gboolean onReadable(gint fd, GIOCondition condition, gpointer) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n <= 0 || (condition & (G_IO_HUP | G_IO_ERR) && n <= 0)) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  host.inbox.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t nl; (nl = host.inbox.find('\n', start)) != std::string::npos; start = nl + 1) {
    Json m = Json::parse(host.inbox.begin() + static_cast<std::ptrdiff_t>(start),
                         host.inbox.begin() + static_cast<std::ptrdiff_t>(nl), nullptr, false);
    if (!m.is_discarded()) handle(m);
  }
  host.inbox.erase(0, start);
  // Only the cat's program writes here; a line this long is not one of its.
  if (host.inbox.size() > tavi::kPageLinkMaxLine) gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  int fd = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--fd=", 5) == 0) fd = std::atoi(argv[i] + 5);
  }
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    std::fprintf(stderr, "tavi-settings: started by TaVi only\n");
    return 2;
  }
  // Not inherited by the web processes this one starts.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The same display as the cat's program, which names it: on X11 the cat
  // stacks its windows by this one's X window; on native Wayland there is
  // no X server to fall back to.
  const char* backend = g_getenv("GDK_BACKEND");
  gdk_set_allowed_backends(backend && std::strcmp(backend, "wayland") == 0 ? "wayland" : "x11");
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "tavi-settings: cannot open the display\n");
    return 1;
  }
  tavi::setUpIdentity();
  host.fd = fd;
  g_unix_set_fd_nonblocking(fd, TRUE, nullptr);
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, nullptr);
  gtk_main();
  return 0;
}
