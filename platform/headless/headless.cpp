#include "platform/headless/headless.h"

#include <sys/stat.h>

#include <cstdio>

namespace tavi {
namespace {

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string num(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

}  // namespace

std::string describe(Rect r) {
  return num(r.P.X) + "," + num(r.P.Y) + "," + num(r.S.W) + "," + num(r.S.H);
}

HeadlessPlatform::HeadlessPlatform() = default;

void HeadlessPlatform::record(std::string line) {
  if (recordCalls) calls.push_back(std::move(line));
}

Ref HeadlessPlatform::make(Object o) {
  Ref r = next_++;
  objects.emplace(r, std::move(o));
  return r;
}

HeadlessPlatform::Object& HeadlessPlatform::object(Ref ref) {
  static Object none;
  auto it = objects.find(ref);
  if (it == objects.end()) {
    none = Object{};
    return none;
  }
  return it->second;
}

const HeadlessPlatform::Object* HeadlessPlatform::find(Ref ref) const {
  auto it = objects.find(ref);
  return it == objects.end() ? nullptr : &it->second;
}

std::optional<std::string> HeadlessPlatform::open() {
  record("open");
  return openError;
}

void HeadlessPlatform::beginTickScope() { ++tickScopesOpen; }
void HeadlessPlatform::endTickScope() { --tickScopesOpen; }

Ref HeadlessPlatform::loadImage(const std::string& path) {
  record("loadImage " + path);
  if (!loadEverything && !fileExists(path)) return 0;
  Object o;
  o.kind = Kind::Image;
  o.path = path;
  return make(std::move(o));
}

Ref HeadlessPlatform::loadSound(const std::string& path) {
  record("loadSound " + path);
  if (!loadEverything && !fileExists(path)) return 0;
  Object o;
  o.kind = Kind::Sound;
  o.path = path;
  return make(std::move(o));
}

void HeadlessPlatform::setVolume(Ref sound, float volume) {
  if (!sound) return;
  record("setVolume " + std::to_string(sound) + " " + num(volume));
  object(sound).volume = volume;
}

void HeadlessPlatform::play(Ref sound) {
  if (!sound) return;
  record("play " + std::to_string(sound));
  object(sound).playing = true;
}

void HeadlessPlatform::stop(Ref sound) {
  if (!sound) return;
  record("stop " + std::to_string(sound));
  object(sound).playing = false;
}

PanelAndView HeadlessPlatform::makePanel(ViewKind kind, Rect contentRect) {
  Object panel;
  panel.kind = Kind::Panel;
  panel.viewKind = kind;
  panel.frame = contentRect;
  Ref p = make(std::move(panel));
  Object view;
  view.kind = Kind::View;
  view.viewKind = kind;
  view.owner = p;
  view.frame = Rect{{0, 0}, contentRect.S};
  Ref v = make(std::move(view));
  object(p).view = v;
  record("makePanel " + std::to_string(p) + " " + (kind == ViewKind::CatView ? "cat " : "image ") +
         describe(contentRect));
  return {p, v};
}

Ref HeadlessPlatform::makeColorPanel(Rect contentRect, Color background) {
  Object o;
  o.kind = Kind::ColorPanel;
  o.frame = contentRect;
  o.background = background;
  o.ignoresMouse = true;
  Ref r = make(std::move(o));
  record("makeColorPanel " + std::to_string(r) + " " + describe(contentRect));
  return r;
}

Ref HeadlessPlatform::makeBroadcastPanel(const BroadcastPanelSpec& spec) {
  Object o;
  o.kind = Kind::BroadcastPanel;
  o.frame = Rect{{0, 0}, spec.ContentSize};
  o.broadcast = spec;
  o.background = spec.Background;
  Ref r = make(std::move(o));
  record("makeBroadcastPanel " + std::to_string(r));
  return r;
}

WindowAndWebView HeadlessPlatform::makeCardWindow(const CardSpec& spec) {
  Object w;
  w.kind = Kind::CardWindow;
  w.frame = spec.Frame;
  w.title = spec.Title;
  w.html = spec.Html;
  w.baseURL = spec.BaseURL;
  Ref win = make(std::move(w));
  Object v;
  v.kind = Kind::CardWebView;
  v.owner = win;
  Ref view = make(std::move(v));
  object(win).view = view;
  record("makeCardWindow " + std::to_string(win) + " " + describe(spec.Frame));
  return {win, view};
}

WindowAndWebView HeadlessPlatform::createSettingsWindow(const SettingsWindowSpec& spec) {
  Object w;
  w.kind = Kind::SettingsWindow;
  w.frame = Rect{{0, 0}, spec.ContentSize};
  w.title = spec.Title;
  w.settings = spec;
  Ref win = make(std::move(w));
  Object v;
  v.kind = Kind::WebView;
  v.owner = win;
  Ref view = make(std::move(v));
  object(win).view = view;
  settingsWindow = win;
  settingsWebView = view;
  record("createSettingsWindow " + std::to_string(win));
  return {win, view};
}

void HeadlessPlatform::setImage(Ref view, Ref image) {
  if (!view) return;
  record("setImage " + std::to_string(view) + " " + std::to_string(image));
  object(view).image = image;
}

void HeadlessPlatform::setFrame(Ref window, Rect frame) {
  if (!window) return;
  record("setFrame " + std::to_string(window) + " " + describe(frame));
  object(window).frame = frame;
}

void HeadlessPlatform::setFrameOrigin(Ref window, Point origin) {
  if (!window) return;
  record("setFrameOrigin " + std::to_string(window) + " " + num(origin.X) + "," + num(origin.Y));
  object(window).frame.P = origin;
}

Rect HeadlessPlatform::frame(Ref window) {
  if (!window) return {};
  return object(window).frame;
}

void HeadlessPlatform::setIgnoresMouseEvents(Ref window, bool ignores) {
  if (!window) return;
  record("setIgnoresMouseEvents " + std::to_string(window) + (ignores ? " yes" : " no"));
  object(window).ignoresMouse = ignores;
}

void HeadlessPlatform::orderFrontRegardless(Ref window) {
  if (!window) return;
  record("orderFrontRegardless " + std::to_string(window));
  object(window).visible = true;
}

void HeadlessPlatform::makeKeyAndOrderFront(Ref window) {
  if (!window) return;
  record("makeKeyAndOrderFront " + std::to_string(window));
  object(window).visible = true;
  object(window).key = true;
}

void HeadlessPlatform::orderOut(Ref window) {
  if (!window) return;
  record("orderOut " + std::to_string(window));
  object(window).visible = false;
  object(window).key = false;
}

bool HeadlessPlatform::isVisible(Ref window) {
  if (!window) return false;
  return object(window).visible;
}

void HeadlessPlatform::close(Ref window) {
  if (!window) return;
  record("close " + std::to_string(window));
  object(window).visible = false;
  object(window).closed = true;
}

void HeadlessPlatform::release(Ref ref) {
  if (!ref) return;
  record("release " + std::to_string(ref));
  object(ref).released = true;
}

void HeadlessPlatform::performWindowDrag(Ref panel) {
  if (!panel) return;
  record("performWindowDrag " + std::to_string(panel));
  if (dragHandler) dragHandler(panel);
}

void HeadlessPlatform::evaluateJavaScript(Ref webView, const std::string& script) {
  if (!webView) return;
  record("evaluateJavaScript " + std::to_string(webView));
  object(webView).scripts.push_back(script);
}

void HeadlessPlatform::activate() {
  record("activate");
  ++activations;
}

void HeadlessPlatform::buildMenus(const std::string& title, const std::vector<MenuEntry>& entries,
                                  const std::string& status) {
  record("buildMenus");
  menuTitle = title;
  menuEntries = entries;
  statusTitle = status;
}

void HeadlessPlatform::setStatusTitle(const std::string& title) {
  record("setStatusTitle " + title);
  statusTitle = title;
}

void HeadlessPlatform::popUpStatusMenu(Ref) {
  record("popUpStatusMenu");
  ++statusMenuPopUps;
}

Ref HeadlessPlatform::installHotkey() {
  record("installHotkey");
  if (!hotkeyAvailable) return 0;
  Object o;
  o.kind = Kind::Hotkey;
  return make(std::move(o));
}

std::optional<std::string> HeadlessPlatform::runSavePanel(const std::string& suggestedName) {
  record("runSavePanel " + suggestedName);
  savePanelNames.push_back(suggestedName);
  return savePanelAnswer;
}

std::optional<std::string> HeadlessPlatform::runOpenPanel() {
  record("runOpenPanel");
  ++openPanels;
  return openPanelAnswer;
}

void HeadlessPlatform::openURL(const std::string& url) {
  record("openURL " + url);
  openedURLs.push_back(url);
}

Ref HeadlessPlatform::startRepeatingTimer(double intervalSeconds) {
  record("startRepeatingTimer " + num(intervalSeconds));
  Object o;
  o.kind = Kind::Timer;
  timer = make(std::move(o));
  timerInterval = intervalSeconds;
  timerValid = true;
  return timer;
}

void HeadlessPlatform::invalidateTimer(Ref t) {
  if (!t) return;
  record("invalidateTimer " + std::to_string(t));
  if (t == timer) timerValid = false;
}

void HeadlessPlatform::run() {
  record("run");
  if (onRun) onRun();
}

void HeadlessPlatform::terminate() {
  record("terminate");
  terminated = true;
}

void HeadlessPlatform::fireTimer(std::optional<double> dt) {
  time += dt.value_or(timerInterval > 0 ? timerInterval : 0.04);
  if (delegate_ && timerValid) delegate_->tick();
}

void HeadlessPlatform::fireTimer(int count, double dt) {
  for (int i = 0; i < count; ++i) fireTimer(dt);
}

void HeadlessPlatform::chooseMenu(MenuAction action) {
  if (delegate_) delegate_->menuAction(action);
}

void HeadlessPlatform::pressHotkey() {
  if (delegate_) delegate_->hotkey();
}

void HeadlessPlatform::pressMouse(int clickCount) {
  if (delegate_) delegate_->mouseDown(clickCount);
}

void HeadlessPlatform::rightClick() {
  if (delegate_) delegate_->rightMouseDown();
}

void HeadlessPlatform::postMessage(const ScriptMessage& message) {
  if (delegate_) delegate_->scriptMessage(settingsWebView, message);
}

void HeadlessPlatform::postString(const std::string& body) { postMessage(ScriptMessage{true, true, body}); }

NavigationPolicy HeadlessPlatform::navigate(const std::string& scheme, const std::string& host, const std::string& url) {
  if (!delegate_) return NavigationPolicy::Cancel;
  return delegate_->decideNavigation(settingsWebView, NavigationRequest{scheme, host, url});
}

bool HeadlessPlatform::clickClose(Ref window) {
  if (!delegate_) return true;
  bool closeIt = delegate_->windowShouldClose(window);
  if (closeIt) close(window);
  return closeIt;
}

void HeadlessPlatform::reopen() {
  if (delegate_) delegate_->reopen();
}

const std::vector<std::string>& HeadlessPlatform::settingsScripts() { return object(settingsWebView).scripts; }

std::vector<std::string> HeadlessPlatform::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

std::size_t HeadlessPlatform::liveObjects(Kind kind) const {
  std::size_t n = 0;
  for (const auto& [ref, o] : objects) {
    if (o.kind == kind && !o.released) ++n;
  }
  return n;
}

}  // namespace tavi
