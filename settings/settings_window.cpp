#include "settings/settings_window.h"

#include "controls/controls.h"
#include "core/files.h"
#include "pet/pet.h"

namespace tavi {

void createSettings(AppState& s) {
  SettingsWindowOptions options;
  options.Title = "TaVi \u2014 kestrovani";
  options.ContentSize = Size{1100, 820};
  options.MinSize = Size{750, 600};
  options.PagePath = joinPath(s.resourcesDir, "index.html");
  options.ReadAccessPath = s.resourcesDir;
  options.HandlerName = "tavi";
  WindowAndWebView w = s.platform.createSettingsWindow(options);
  s.settingsWindow = w.Window;
  s.webView = w.WebView;
}

void showSettings(AppState& s) {
  pause(s);
  s.pausedForSettings = true;
  s.platform.makeKeyAndOrderFront(s.settingsWindow);
  s.platform.activate();
  syncUI(s);
}

void hideSettings(AppState& s) {
  s.pausedForSettings = false;
  s.platform.orderOut(s.settingsWindow);
}

bool windowShouldClose(AppState& s, Ref window) {
  if (window == 0 || window != s.settingsWindow) return true;
  hideSettings(s);
  syncUI(s);
  return false;
}

std::string urlHost(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return std::string(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
  }
  if (auto port = authority.find(':'); port != std::string_view::npos) authority = authority.substr(0, port);
  return std::string(authority);
}

NavigationDecision navigationPolicy(const NavigationRequest& request, std::string_view supportHost) {
  if (request.Scheme == "file" || request.Scheme == "about") return {NavigationPolicy::Allow, false};
  bool support = request.Scheme == "https" && !supportHost.empty() && request.Host == supportHost;
  return {NavigationPolicy::Cancel, support};
}

NavigationPolicy decideNavigation(AppState& s, const NavigationRequest& request) {
  NavigationDecision d = navigationPolicy(request, urlHost(s.build.SupportURL));
  if (d.openSupport) openSupport(s);
  return d.policy;
}

}  // namespace tavi
