#include "platform/headless/headless.h"

#include <sys/stat.h>

#include <cstdio>

namespace tavi {
namespace {

// Only an existing regular file counts, so a directory or a path whose stat fails makes loadImage
// and loadSound return 0.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Formats with %g, which keeps at most six significant digits: 200.5 prints as "200.5" and 1234567
// as "1.23457e+06", so log lines for large or fine values are rounded.
std::string num(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

}  // namespace

// Joins origin and size with commas and no spaces, for example a rect at (10,20) sized 300 by
// 200.5 gives "10,20,300,200.5".
std::string describe(Rect r) { return num(r.P.X) + "," + num(r.P.Y) + "," + num(r.S.W) + "," + num(r.S.H); }

HeadlessPlatform::HeadlessPlatform() = default;

// Refs are handed out in order from next_ and never reused, even after release.
Ref HeadlessPlatform::make(Object o) {
  Ref r = next_++;
  objects.emplace(r, std::move(o));
  return r;
}

// An unknown Ref yields a shared scratch object that is reset on every miss, so writes through a
// stale or foreign Ref change no stored entry and reads give default values.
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

// Logs the call and returns whatever openError the test preset; an empty optional means opening
// succeeded.
std::optional<std::string> HeadlessPlatform::open() {
  record([&] { return std::string("open"); });
  return openError;
}

void HeadlessPlatform::beginTickScope() { ++tickScopesOpen; }
void HeadlessPlatform::endTickScope() { --tickScopesOpen; }

Ref HeadlessPlatform::loadImage(const std::string& path) {
  record([&] { return std::string("loadImage " + path); });
  // With loadEverything set, any path yields an image, so tests need no real files.
  if (!loadEverything && !fileExists(path)) return 0;
  Object o;
  o.kind = Kind::Image;
  o.path = path;
  return make(std::move(o));
}

Ref HeadlessPlatform::loadSound(const std::string& path) {
  record([&] { return std::string("loadSound " + path); });
  if (!loadEverything && !fileExists(path)) return 0;
  Object o;
  o.kind = Kind::Sound;
  o.path = path;
  return make(std::move(o));
}

void HeadlessPlatform::setVolume(Ref sound, float volume) {
  if (!sound) return;
  record([&] { return std::string("setVolume " + std::to_string(sound) + " " + num(volume)); });
  object(sound).volume = volume;
}

void HeadlessPlatform::play(Ref sound) {
  if (!sound) return;
  record([&] { return std::string("play " + std::to_string(sound)); });
  object(sound).playing = true;
}

void HeadlessPlatform::stop(Ref sound) {
  if (!sound) return;
  record([&] { return std::string("stop " + std::to_string(sound)); });
  object(sound).playing = false;
}

// Makes two entries, the panel and then its view, so the view's Ref is the panel's plus one. The
// view's frame sits at the origin with the panel's size, and the two point at each other through
// view and owner.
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
  record([&] {
    // Any kind other than CatView is logged as "image".
    return "makePanel " + std::to_string(p) + " " + (kind == ViewKind::CatView ? "cat " : "image ") +
           describe(contentRect);
  });
  return {p, v};
}

Ref HeadlessPlatform::makeColorPanel(Rect contentRect, Color background) {
  Object o;
  o.kind = Kind::ColorPanel;
  o.frame = contentRect;
  o.background = background;
  // Color panels start out letting the mouse through; the other panels keep the default.
  o.ignoresMouse = true;
  Ref r = make(std::move(o));
  record([&] { return std::string("makeColorPanel " + std::to_string(r) + " " + describe(contentRect)); });
  return r;
}

Ref HeadlessPlatform::makeBroadcastPanel(const BroadcastPanelLayout& options) {
  Object o;
  o.kind = Kind::BroadcastPanel;
  o.frame = Rect{{0, 0}, options.ContentSize};
  o.broadcast = options;
  o.background = options.Background;
  Ref r = make(std::move(o));
  record([&] { return std::string("makeBroadcastPanel " + std::to_string(r)); });
  return r;
}

WindowAndWebView HeadlessPlatform::makeCardWindow(const CardOptions& options) {
  Object w;
  w.kind = Kind::CardWindow;
  w.frame = options.Frame;
  w.title = options.Title;
  w.html = options.Html;
  w.baseURL = options.BaseURL;
  w.content = options.Content;
  Ref win = make(std::move(w));
  Object v;
  v.kind = Kind::CardWebView;
  v.owner = win;
  Ref view = make(std::move(v));
  object(win).view = view;
  record([&] { return std::string("makeCardWindow " + std::to_string(win) + " " + describe(options.Frame)); });
  return {win, view};
}

WindowAndWebView HeadlessPlatform::createSettingsWindow(const SettingsWindowOptions& options) {
  Object w;
  w.kind = Kind::SettingsWindow;
  w.frame = Rect{{0, 0}, options.ContentSize};
  w.title = options.Title;
  w.settings = options;
  Ref win = make(std::move(w));
  Object v;
  v.kind = Kind::WebView;
  v.owner = win;
  // Unlike the GTK platform, the page counts as loaded at once and its URL carries no fragment
  // until loadSettingsPage sets one.
  v.pageLoaded = true;
  v.pageURL = options.PagePath;
  Ref view = make(std::move(v));
  object(win).view = view;
  // Only the latest settings window and view are remembered, and postMessage, navigate and
  // losePage all aim at them.
  settingsWindow = win;
  settingsWebView = view;
  record([&] { return std::string("createSettingsWindow " + std::to_string(win)); });
  return {win, view};
}

void HeadlessPlatform::setImage(Ref view, Ref image) {
  if (!view) return;
  record([&] { return std::string("setImage " + std::to_string(view) + " " + std::to_string(image)); });
  object(view).image = image;
}

void HeadlessPlatform::setFrame(Ref window, Rect frame) {
  if (!window) return;
  record([&] { return std::string("setFrame " + std::to_string(window) + " " + describe(frame)); });
  object(window).frame = frame;
}

void HeadlessPlatform::setFrameOrigin(Ref window, Point origin) {
  if (!window) return;
  record([&] {
    return std::string("setFrameOrigin " + std::to_string(window) + " " + num(origin.X) + "," + num(origin.Y));
  });
  object(window).frame.P = origin;
}

Rect HeadlessPlatform::frame(Ref window) {
  if (!window) return {};
  return object(window).frame;
}

void HeadlessPlatform::setIgnoresMouseEvents(Ref window, bool ignores) {
  if (!window) return;
  record([&] { return std::string("setIgnoresMouseEvents " + std::to_string(window) + (ignores ? " yes" : " no")); });
  object(window).ignoresMouse = ignores;
}

void HeadlessPlatform::orderFrontRegardless(Ref window) {
  if (!window) return;
  record([&] { return std::string("orderFrontRegardless " + std::to_string(window)); });
  object(window).visible = true;
}

void HeadlessPlatform::makeKeyAndOrderFront(Ref window) {
  if (!window) return;
  record([&] { return std::string("makeKeyAndOrderFront " + std::to_string(window)); });
  object(window).visible = true;
  object(window).key = true;
}

void HeadlessPlatform::orderOut(Ref window) {
  if (!window) return;
  record([&] { return std::string("orderOut " + std::to_string(window)); });
  object(window).visible = false;
  object(window).key = false;
}

bool HeadlessPlatform::isVisible(Ref window) {
  if (!window) return false;
  return object(window).visible;
}

void HeadlessPlatform::close(Ref window) {
  if (!window) return;
  record([&] { return std::string("close " + std::to_string(window)); });
  object(window).visible = false;
  object(window).closed = true;
}

void HeadlessPlatform::release(Ref ref) {
  if (!ref) return;
  record([&] { return std::string("release " + std::to_string(ref)); });
  object(ref).released = true;
}

void HeadlessPlatform::performWindowDrag(Ref panel) {
  if (!panel) return;
  record([&] { return std::string("performWindowDrag " + std::to_string(panel)); });
  if (dragHandler) dragHandler(panel);
}

void HeadlessPlatform::evaluateJavaScript(Ref webView, const std::string& script) {
  if (!webView) return;
  record([&] { return std::string("evaluateJavaScript " + std::to_string(webView)); });
  object(webView).scripts.push_back(script);
}

void HeadlessPlatform::unloadSettingsPage(Ref window) {
  if (!window) return;
  record([&] { return std::string("unloadSettingsPage " + std::to_string(window)); });
  // The window's view is looked up through the window, so an unknown window lands on the scratch
  // object.
  Object& view = object(object(window).view);
  view.pageLoaded = false;
  view.pageURL.clear();
}

void HeadlessPlatform::loadSettingsPage(Ref window, const std::string& fragment) {
  if (!window) return;
  record([&] { return std::string("loadSettingsPage " + std::to_string(window) + " " + fragment); });
  Object& w = object(window);
  Object& view = object(w.view);
  view.pageLoaded = true;
  // The page URL is the settings window's PagePath with the fragment appended, for example
  // "settings.html" and "#sound" give "settings.html#sound".
  view.pageURL = w.settings.PagePath + fragment;
}

void HeadlessPlatform::activate() {
  record([&] { return std::string("activate"); });
  ++activations;
}

void HeadlessPlatform::buildMenus(const std::string& title, const std::vector<MenuEntry>& entries,
                                  const std::string& status) {
  record([&] { return std::string("buildMenus"); });
  menuTitle = title;
  menuEntries = entries;
  statusTitle = status;
}

void HeadlessPlatform::setStatusTitle(const std::string& title) {
  record([&] { return std::string("setStatusTitle " + title); });
  statusTitle = title;
}

void HeadlessPlatform::popUpStatusMenu(Ref) {
  record([&] { return std::string("popUpStatusMenu"); });
  ++statusMenuPopUps;
}

Ref HeadlessPlatform::installHotkey() {
  record([&] { return std::string("installHotkey"); });
  // With hotkeyAvailable off, 0 is returned, as a platform that could not register the key would.
  if (!hotkeyAvailable) return 0;
  Object o;
  o.kind = Kind::Hotkey;
  return make(std::move(o));
}

std::optional<std::string> HeadlessPlatform::runSavePanel(const std::string& suggestedName) {
  record([&] { return std::string("runSavePanel " + suggestedName); });
  savePanelNames.push_back(suggestedName);
  return savePanelAnswer;
}

std::optional<std::string> HeadlessPlatform::runOpenPanel() {
  record([&] { return std::string("runOpenPanel"); });
  ++openPanels;
  return openPanelAnswer;
}

bool HeadlessPlatform::openURL(const std::string& url) {
  record([&] { return std::string("openURL " + url); });
  openedURLs.push_back(url);
  return openURLAnswer;
}

// Each start replaces the remembered timer, so only the newest Ref can be invalidated;
// invalidating an older one is logged but changes nothing.
Ref HeadlessPlatform::startRepeatingTimer(double intervalSeconds) {
  record([&] { return std::string("startRepeatingTimer " + num(intervalSeconds)); });
  Object o;
  o.kind = Kind::Timer;
  timer = make(std::move(o));
  timerInterval = intervalSeconds;
  timerValid = true;
  return timer;
}

void HeadlessPlatform::invalidateTimer(Ref t) {
  if (!t) return;
  record([&] { return std::string("invalidateTimer " + std::to_string(t)); });
  if (t == timer) timerValid = false;
}

void HeadlessPlatform::run() {
  record([&] { return std::string("run"); });
  if (onRun) onRun();
}

void HeadlessPlatform::terminate() {
  record([&] { return std::string("terminate"); });
  terminated = true;
}

// Advances the clock by dt, else by the timer's interval, else by 0.04 when no positive interval
// is set; an interval of 0.5 moves time from 1.0 to 1.5. The delegate ticks only while the timer
// is valid, but time advances either way.
void HeadlessPlatform::fireTimer(std::optional<double> dt) {
  time += dt.value_or(timerInterval > 0 ? timerInterval : 0.04);
  if (delegate_ && timerValid) delegate_->tick();
}

// Fires count times with the same step, so (3, 0.1) adds 0.3 in total and may tick three times.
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

// Always delivered as if from the settings view, whatever ref the test thinks of.
void HeadlessPlatform::postMessage(const ScriptMessage& message) {
  if (delegate_) delegate_->scriptMessage(settingsWebView, message);
}

// Sets both boolean fields of the message to true, giving a string body as the GTK bridge would
// post it.
void HeadlessPlatform::postString(const std::string& body) { postMessage(ScriptMessage{true, true, body}); }

// Acts as if the web process went away: the page is cleared, the window is hidden through
// orderOut, so that call is logged too, and the delegate is told afterwards.
void HeadlessPlatform::losePage() {
  if (!settingsWindow) return;
  Object& w = object(settingsWindow);
  Object& view = object(w.view);
  view.pageLoaded = false;
  view.pageURL.clear();
  orderOut(settingsWindow);
  if (delegate_) delegate_->settingsPageGone(settingsWindow);
}

NavigationPolicy HeadlessPlatform::navigate(const std::string& scheme, const std::string& host,
                                            const std::string& url) {
  if (!delegate_) return NavigationPolicy::Cancel;
  return delegate_->decideNavigation(settingsWebView, NavigationRequest{scheme, host, url});
}

bool HeadlessPlatform::clickClose(Ref window) {
  // With no delegate the close is allowed but nothing is closed or logged.
  if (!delegate_) return true;
  bool closeIt = delegate_->windowShouldClose(window);
  if (closeIt) close(window);
  return closeIt;
}

void HeadlessPlatform::reopen() {
  if (delegate_) delegate_->reopen();
}

// Returns a copy of the preset desktop. When sound is not checked, the output flag and sink are
// cleared so tests cannot see sound data that was never probed.
DesktopCapabilities HeadlessPlatform::capabilities(bool checkSound) {
  DesktopCapabilities c = desktop;
  c.SoundChecked = checkSound;
  if (!checkSound) {
    c.SoundOutput = false;
    c.SoundSink.clear();
  }
  return c;
}

void HeadlessPlatform::changeDesktop() {
  if (delegate_) delegate_->desktopChanged();
}

const std::vector<std::string>& HeadlessPlatform::settingsScripts() { return object(settingsWebView).scripts; }

// Matches by prefix only, so "setFrame" also returns the "setFrameOrigin" lines.
std::vector<std::string> HeadlessPlatform::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

// Closed objects still count; only release removes an object from this tally.
std::size_t HeadlessPlatform::liveObjects(Kind kind) const {
  std::size_t n = 0;
  for (const auto& [ref, o] : objects) {
    if (o.kind == kind && !o.released) ++n;
  }
  return n;
}

}  // namespace tavi
