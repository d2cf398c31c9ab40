// The cards: WebKitGTK views in ordinary windows. (The settings window is
// another program's: page_proxy.cpp.)
//
// The cards share one web context, dropped when the last card goes; its
// process ends with it. The views keep the file-URL access switches off and
// never use the GPU: a card gains nothing from it and software GL costs tens
// of megabytes per process.
#include <cstring>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer self) {
  return static_cast<GtkPlatform*>(self)->decidePolicy(refOf(view), decision, type);
}

}  // namespace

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

void GtkPlatform::cardGone() {
  if (cardViews_ > 0 && --cardViews_ == 0 && cardContext_) {
    // The last card's view still holds the context; its web process ends
    // when that view is destroyed.
    g_object_unref(cardContext_);
    cardContext_ = nullptr;
  }
}

WindowAndWebView GtkPlatform::makeCardWindow(const CardOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.Title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  if (options.Level > 0) gtk_window_set_keep_above(GTK_WINDOW(window), yielding_ ? FALSE : TRUE);
  WidgetWindow w;
  w.window = window;
  w.frame = options.Frame;
  w.keepAbove = options.Level > 0;
  Ref windowRef = add(std::move(w));
  Ref viewRef = add(PageView{windowRef});

  // A content manager of its own: cards have no message handler. The cards'
  // context lives while a card does (each view holds it), and the cards on
  // screen share one web process.
  WebKitWebView* related = nullptr;
  for (auto& [ref, o] : objects_) {
    auto* card = std::get_if<WidgetWindow>(&o);
    if (card && ref != windowRef && card->webView) {
      related = card->webView;
      break;
    }
  }
  if (!cardContext_) cardContext_ = newWebContext();
  ++cardViews_;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = makeWebView(viewRef, cardContext_, content, related);
  g_object_unref(content);
  gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(options.Frame.S.W), static_cast<int>(options.Frame.S.H));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  gtk_window_move(GTK_WINDOW(window), static_cast<int>(options.Frame.P.X), x11Y(options.Frame.P.Y, options.Frame.S.H));
  connectWindowSignals(windowRef, window);

  WidgetWindow* wo = findAs<WidgetWindow>(windowRef);
  wo->view = viewRef;
  wo->webView = view;
  findAs<PageView>(viewRef)->webView = view;
  webkit_web_view_load_html(view, options.Html.c_str(), options.BaseURL.c_str());
  return {windowRef, viewRef};
}

void GtkPlatform::evaluateJavaScript(Ref webView, const std::string& script) {
  if (webView == settingsView_ || webView == settingsWindow_) {
    evaluateInSettings(script);
    return;
  }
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
