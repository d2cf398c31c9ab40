// The settings window and the cards: WebKitGTK views in ordinary windows.
//
// The settings page and the cards each have a web context of their own, so
// each has its own web process, and each context is dropped as soon as
// nothing shows in it: the settings page's when the core releases the page,
// the cards' when the last card goes. Their processes end with them. The
// views keep the file-URL access switches off and never use the GPU: a page
// of controls gains nothing from it and software GL costs tens of megabytes
// per process.
//
// The settings page's web view is made only once the main loop runs, so the
// cat is on screen before any web process starts; the settings window waits
// for its page before it shows.
//
// Only the settings page's top frame can reach the script message handler.
// WebKitGTK's message signal does not say which frame posted, so the handler
// is registered in an isolated script world of its own, where no page script
// can run; a bridge script injected into that world of the top frame only
// passes on what the page hands it through a DOM event. The page itself
// sees the usual `window.webkit.messageHandlers.<name>.postMessage`, defined
// by a second script injected into the top frame only: in sub-frames that
// object does not exist.
#include <cstring>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

constexpr const char* kBridgeWorld = "tavi-bridge";

void onScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self) {
  static_cast<GtkPlatform*>(self)->scriptMessage(refOf(manager), result);
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer self) {
  return static_cast<GtkPlatform*>(self)->decidePolicy(refOf(view), decision, type);
}

// A JavaScript string literal holding `text` (which is plain ASCII here).
std::string jsString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

void addScript(WebKitUserContentManager* content, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The handler lives in the bridge world; the page's world gets a stand-in
// that hands each message over as a DOM event on the top document.
void installBridge(WebKitUserContentManager* content, const std::string& handler) {
  std::string event = jsString("tavi-bridge:" + handler);
  std::string name = jsString(handler);
  addScript(content,
            "(function () {"
            "  var h = window.webkit.messageHandlers[" + name + "];"
            "  document.addEventListener(" + event + ", function (e) {"
            "    h.postMessage(typeof e.detail === 'string' ? e.detail : null);"
            "  }, true);"
            "})();",
            kBridgeWorld);
  addScript(content,
            "(function () {"
            "  var doc = document;"
            "  var handler = Object.freeze({ postMessage: function (body) {"
            "    doc.dispatchEvent(new CustomEvent(" + event + ", { detail: typeof body === 'string' ? body : null }));"
            "  } });"
            "  var handlers = {}; handlers[" + name + "] = handler;"
            "  Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: Object.freeze(handlers) }) });"
            "})();",
            nullptr);
}

std::string fileURI(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return {};
  std::string out(uri);
  g_free(uri);
  return out;
}

NavigationRequest navigationRequest(const char* uri) {
  NavigationRequest r;
  if (!uri) return r;
  r.URL = uri;
  if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
    if (const char* scheme = g_uri_get_scheme(parsed)) r.Scheme = scheme;
    if (const char* host = g_uri_get_host(parsed)) r.Host = host;
    g_uri_unref(parsed);
  } else if (gchar* scheme = g_uri_parse_scheme(uri)) {
    r.Scheme = scheme;
    g_free(scheme);
  }
  return r;
}

}  // namespace

WebKitWebContext* GtkPlatform::newWebContext() {
  WebKitWebContext* context = webkit_web_context_new();
  // Local pages only: nothing is worth keeping in memory for a next visit.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitSettings* GtkPlatform::webSettings() {
  if (!webSettings_) {
    webSettings_ = webkit_settings_new();
    g_object_set(webSettings_, "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
                 FALSE, "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-webgl",
                 FALSE, "enable-page-cache", FALSE, "javascript-can-open-windows-automatically", FALSE,
                 "enable-developer-extras", FALSE, nullptr);
  }
  return webSettings_;
}

WebKitWebView* GtkPlatform::makeWebView(Ref ref, WebKitWebContext* context, WebKitUserContentManager* content,
                                        WebKitWebView* related) {
  // A related view shares its web process: without one every view gets a
  // process of its own.
  WebKitWebView* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                               webSettings(), "user-content-manager", content, nullptr)
                                                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                                               webSettings(), "user-content-manager", content, nullptr));
  setRef(view, ref);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  return view;
}

namespace {

void onSettingsLoad(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkPlatform*>(self)->settingsPageReady();
}

gboolean onSettingsIdle(gpointer self) {
  static_cast<GtkPlatform*>(self)->startSettingsPage();
  return G_SOURCE_REMOVE;
}

gboolean onSettingsLate(gpointer self) {
  // A page that never finishes loading must not keep the window away.
  static_cast<GtkPlatform*>(self)->settingsPageReady();
  return G_SOURCE_REMOVE;
}

}  // namespace

WindowAndWebView GtkPlatform::createSettingsWindow(const SettingsWindowOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.Title.c_str());
  WidgetWindow w;
  w.window = window;
  w.frame = Rect{{0, 0}, options.ContentSize};
  Ref windowRef = add(std::move(w));
  Ref viewRef = add(PageView{windowRef});

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  settingsBox_ = box;
  settingsWindow_ = windowRef;
  settingsView_ = viewRef;
  settingsOptions_ = options;
  if (appMenuBar_) {
    gtk_box_pack_start(GTK_BOX(box), appMenuBar_, FALSE, FALSE, 0);
    gtk_window_add_accel_group(GTK_WINDOW(window), accels_);
  }
  gtk_widget_show_all(box);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  connectWindowSignals(windowRef, window);
  watchSettingsWindow(window);
  fitSettingsWindow(options.ContentSize, options.MinSize);
  findAs<WidgetWindow>(windowRef)->view = viewRef;
  // The page starts once the main loop runs: after the cat is on screen.
  settingsFragment_.clear();
  settingsIdle_ = g_idle_add_full(G_PRIORITY_LOW, onSettingsIdle, this, nullptr);
  return {windowRef, viewRef};
}

void GtkPlatform::startSettingsPage() {
  settingsIdle_ = 0;
  auto* w = findAs<WidgetWindow>(settingsWindow_);
  auto* v = findAs<PageView>(settingsView_);
  if (!w || !v || v->webView || !settingsBox_) return;
  const SettingsWindowOptions& options = settingsOptions_;
  WebKitWebContext* context = newWebContext();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  setRef(content, settingsView_);
  if (!options.HandlerName.empty()) {
    g_signal_connect(content, ("script-message-received::" + options.HandlerName).c_str(),
                     G_CALLBACK(onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, options.HandlerName.c_str(),
                                                                         kBridgeWorld);
    installBridge(content, options.HandlerName);
  }
  WebKitWebView* view = makeWebView(settingsView_, context, content);
  g_object_unref(content);
  // The page may read any file under the resources directory; only the
  // web process's sandbox, when the system runs one, would need telling.
  if (!options.ReadAccessPath.empty() && webkit_web_context_get_sandbox_enabled(context))
    webkit_web_context_add_path_to_sandbox(context, options.ReadAccessPath.c_str(), TRUE);
  // The view holds the context; it goes with the view.
  g_object_unref(context);
  // The page gets the whole content size; the menu bar comes on top of it.
  gtk_box_pack_end(GTK_BOX(settingsBox_), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(view));
  w->webView = view;
  v->webView = view;
  fitSettingsWindow(settingsDesigned_, settingsMinimum_);
  settingsReady_ = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(onSettingsLoad), this);
  webkit_web_view_load_uri(view, (fileURI(options.PagePath) + settingsFragment_).c_str());
}

void GtkPlatform::settingsPageReady() {
  if (settingsLate_) g_source_remove(settingsLate_);
  settingsLate_ = 0;
  settingsReady_ = true;
  if (!settingsShowWanted_) return;
  settingsShowWanted_ = false;
  makeKeyAndOrderFront(settingsWindow_);
  activate();
}

bool GtkPlatform::settingsWaiting(Ref window) {
  if (window == 0 || window != settingsWindow_ || settingsReady_) return false;
  if (!settingsShowWanted_) {
    settingsShowWanted_ = true;
    settingsLate_ = g_timeout_add(3000, onSettingsLate, this);
  }
  return true;
}

void GtkPlatform::unloadSettingsPage(Ref window) {
  if (window == 0 || window != settingsWindow_) return;
  if (settingsIdle_) g_source_remove(settingsIdle_);
  settingsIdle_ = 0;
  auto* w = findAs<WidgetWindow>(settingsWindow_);
  auto* v = findAs<PageView>(settingsView_);
  if (!w || !v || !v->webView) return;
  gtk_widget_destroy(GTK_WIDGET(v->webView));
  w->webView = nullptr;
  v->webView = nullptr;
  settingsReady_ = false;
}

void GtkPlatform::loadSettingsPage(Ref window, const std::string& fragment) {
  if (window == 0 || window != settingsWindow_) return;
  auto* v = findAs<PageView>(settingsView_);
  if (!v || v->webView) return;
  settingsFragment_ = fragment;
  startSettingsPage();
}

void GtkPlatform::evaluateJavaScript(Ref webView, const std::string& script) {
  // The window's reference reaches its web view too.
  WebKitWebView* view = nullptr;
  if (auto* page = findAs<PageView>(webView)) {
    view = page->webView;
  } else if (auto* window = findAs<WidgetWindow>(webView)) {
    view = window->webView;
  }
  if (!view) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkPlatform::scriptMessage(Ref webView, WebKitJavascriptResult* result) {
  if (!delegate_ || !find(webView)) return;
  ScriptMessage message;
  // Only the bridge in the top frame can post (see the top of this file).
  message.IsMainFrame = true;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value && jsc_value_is_string(value)) {
    message.BodyIsString = true;
    gchar* text = jsc_value_to_string(value);
    message.Body = text ? text : "";
    g_free(text);
  }
  delegate_->scriptMessage(webView, message);
}

gboolean GtkPlatform::decidePolicy(Ref webView, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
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
  NavigationRequest r = navigationRequest(request ? webkit_uri_request_get_uri(request) : nullptr);
  NavigationPolicy policy = delegate_ && find(webView) ? delegate_->decideNavigation(webView, r) : NavigationPolicy::Cancel;
  // A new window is never opened (no view is made for it), whatever the answer.
  if (policy == NavigationPolicy::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace tavi
