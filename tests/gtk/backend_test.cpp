// The Linux desktop backend on a private X server (started by xvfb.py with
// a 1280 × 800 screen, white root, no window manager, no compositor).
//
// Only the seam is used; what the X server shows is read back with xdotool
// and ImageMagick, and X11 requests xdotool cannot make go through x11.py.
// One platform serves the whole program (GTK opens once per process), and
// each wait is bounded, so a fault fails a test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/gtk/session.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;
using tavi::testing::TempDir;

std::string gSelf;       // this program, for the second-instance child
std::string gScripts;    // tests/gtk, for x11.py
std::string gResources;  // the bundle's resources (sprites)

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Runs a shell command in the background while the main loop runs.
void spawn(const std::string& command) { ASSERT_EQ(std::system(("(" + command + ") >/dev/null 2>&1 &").c_str()), 0); }

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct XGeometry {
  int X = -1, Y = -1, W = -1, H = -1;
};

XGeometry geometry(const std::string& window) {
  XGeometry g;
  std::istringstream in(capture("xdotool getwindowgeometry --shell " + window));
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq);
    int v = std::atoi(line.c_str() + eq + 1);
    if (k == "X") g.X = v;
    if (k == "Y") g.Y = v;
    if (k == "WIDTH") g.W = v;
    if (k == "HEIGHT") g.H = v;
  }
  return g;
}

std::vector<std::string> visibleWindows(const std::string& nameRegex) {
  std::vector<std::string> ids;
  std::istringstream in(capture("xdotool search --onlyvisible --name " + quote(nameRegex)));
  for (std::string id; std::getline(in, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

// The visible window with this name at this X11 position, or "".
std::string windowAt(const std::string& nameRegex, int x, int y) {
  for (const auto& id : visibleWindows(nameRegex)) {
    XGeometry g = geometry(id);
    if (g.X == x && g.Y == y) return id;
  }
  return {};
}

// "#rrggbb" of one pixel of the screen.
std::string pixel(int x, int y) {
  std::string out = capture("import -silent -window root png:- | convert png:- -crop 1x1+" + std::to_string(x) + "+" +
                            std::to_string(y) + " txt:- | tail -n 1");
  auto hash = out.find('#');
  return hash == std::string::npos ? out : out.substr(hash, 7);
}

// How many WebKit web processes this program runs.
// This program's descendants whose name starts with `prefix`.
std::vector<int> descendantsNamed(const std::string& prefix) {
  std::map<int, int> parent;
  std::map<int, std::string> name;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string pid = entry.path().filename();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (state == "Z") continue;
    parent[std::stoi(pid)] = ppid;
    name[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
  }
  std::vector<int> found;
  for (const auto& [pid, comm] : name) {
    if (comm.rfind(prefix, 0) != 0) continue;
    for (int up = parent[pid], depth = 0; up > 1 && depth < 32; up = parent[up], ++depth) {
      if (up == ::getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

int processesNamed(const std::string& prefix) { return static_cast<int>(descendantsNamed(prefix).size()); }

int webProcesses() {
  int n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (int pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("WebKitWebProces", 0) == 0) ++n;
    }
  }
  return n;
}

struct Recorder final : Delegate {
  Platform* platform = nullptr;
  std::function<void()> onTick;
  int ticks = 0;
  int hotkeys = 0;
  int reopens = 0;
  int rightClicks = 0;
  int broadcastCloses = 0;
  int desktopChanges = 0;
  std::vector<int> clicks;
  std::vector<MenuAction> actions;
  std::vector<std::pair<Ref, ScriptMessage>> messages;
  std::vector<NavigationRequest> navigations;
  std::vector<Ref> closeRequests;
  bool closeAnswer = false;
  Ref dragPanel = 0;
  std::vector<Rect> dragEnds;

  void closeBroadcast() override { ++broadcastCloses; }
  void tick() override {
    ++ticks;
    if (onTick) onTick();
  }
  void menuAction(MenuAction a) override { actions.push_back(a); }
  bool windowShouldClose(Ref w) override {
    closeRequests.push_back(w);
    return closeAnswer;
  }
  void reopen() override { ++reopens; }
  void scriptMessage(Ref v, const ScriptMessage& m) override { messages.emplace_back(v, m); }
  NavigationPolicy decideNavigation(Ref, const NavigationRequest& r) override {
    navigations.push_back(r);
    return r.Scheme == "file" || r.Scheme == "about" ? NavigationPolicy::Allow : NavigationPolicy::Cancel;
  }
  // Like the core: a press on the pet drags it, then reads where it ended.
  void mouseDown(int count) override {
    clicks.push_back(count);
    if (count == 1 && dragPanel) {
      platform->performWindowDrag(dragPanel);
      dragEnds.push_back(platform->frame(dragPanel));
    }
  }
  void rightMouseDown() override { ++rightClicks; }
  void hotkey() override { ++hotkeys; }
  void desktopChanged() override { ++desktopChanges; }
  void willTerminate() override {}
  std::vector<Ref> pagesGone;
  void settingsPageGone(Ref w) override { pagesGone.push_back(w); }

  std::vector<std::string> strings(Ref view) const {
    std::vector<std::string> out;
    for (const auto& [v, m] : messages)
      if (v == view) out.push_back(m.BodyIsString ? m.Body : "<not a string>");
    return out;
  }
};

Platform* gPlatform = nullptr;
Recorder* gRecorder = nullptr;

class GtkDesktop : public ::testing::Test {
 protected:
  Platform& p = *gPlatform;
  Recorder& r = *gRecorder;

  // Runs the main loop until `done` holds or `seconds` pass; says which.
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    double deadline = p.now() + seconds;
    Ref timer = p.startRepeatingTimer(0.02);
    r.onTick = [&] {
      if (done() || p.now() > deadline) p.terminate();
    };
    p.run();
    r.onTick = nullptr;
    p.invalidateTimer(timer);
    p.release(timer);
    return done();
  }
  void runFor(double seconds) {
    double end = p.now() + seconds;
    runUntil([&] { return p.now() >= end; }, seconds + 1);
  }
  Ref sprite(int i) { return p.loadImage(gResources + "/assets/cat" + std::to_string(i) + ".png"); }
};

TEST_F(GtkDesktop, ScreenAndPointerUseTheLowerLeftOrigin) {
  auto screen = p.mainScreenVisibleFrame();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->P.X, 0);
  EXPECT_EQ(screen->P.Y, 0);
  EXPECT_EQ(screen->S.W, 1280);
  EXPECT_EQ(screen->S.H, 800);
  capture("xdotool mousemove --sync 100 150");
  Point m = p.mouseLocation();
  EXPECT_EQ(m.X, 100);
  EXPECT_EQ(m.Y, 650);
}

// Without a compositor the panel is cut to the sprite's shape: the root's
// white shows through the transparent corner, never a black box. The sprite
// is scaled by half with nearest-neighbour, so its pixels stay crisp.
TEST_F(GtkDesktop, PanelsSitWhereTheSeamSaysAndShowOnlyTheSprite) {
  PanelAndView pv = p.makePanel(ViewKind::ImageView, Rect{{100, 200}, {48, 48}});
  Ref image = sprite(4);
  ASSERT_NE(image, 0u);
  p.setImage(pv.View, image);
  p.release(image);  // the panel keeps showing it
  p.orderFrontRegardless(pv.Panel);
  runFor(0.3);
  std::string id = windowAt("^TaVi$", 100, 800 - 200 - 48);
  ASSERT_FALSE(id.empty()) << "no 48x48 panel at x 100, y 552";
  XGeometry g = geometry(id);
  EXPECT_EQ(g.W, 48);
  EXPECT_EQ(g.H, 48);
  EXPECT_EQ(pixel(100, 552), "#FFFFFF") << "transparent corner";
  EXPECT_NE(pixel(124, 552 + 40), "#FFFFFF") << "the cat's body";

  p.setFrameOrigin(pv.Panel, Point{300, 0});
  p.setFrame(pv.Panel, Rect{{300, 0}, {64, 64}});
  runFor(0.3);
  g = geometry(id);
  EXPECT_EQ(g.X, 300);
  EXPECT_EQ(g.Y, 800 - 64);
  EXPECT_EQ(g.W, 64);
  EXPECT_EQ(g.H, 64);
  Rect f = p.frame(pv.Panel);
  EXPECT_EQ(f.P.X, 300);
  EXPECT_EQ(f.P.Y, 0);
  EXPECT_EQ(f.S.W, 64);

  p.orderOut(pv.Panel);
  EXPECT_FALSE(p.isVisible(pv.Panel));
  p.release(pv.Panel);
  runFor(0.2);
  EXPECT_TRUE(windowAt("^TaVi$", 300, 736).empty());
}

TEST_F(GtkDesktop, PetTakesClicksDragsAndPassesTransparentPixelsThrough) {
  PanelAndView pv = p.makePanel(ViewKind::CatView, Rect{{600, 300}, {48, 48}});
  Ref image = sprite(4);
  p.setImage(pv.View, image);
  p.orderFrontRegardless(pv.Panel);
  // A footprint over the cat's middle lets the mouse through.
  Ref print = p.makeColorPanel(Rect{{614, 314}, {20, 20}}, Color{0.25, 0.25, 0.25, 0.4});
  p.orderFrontRegardless(print);
  r.dragPanel = pv.Panel;
  runFor(0.3);
  int top = 800 - 300 - 48;  // 452
  int cx = 624, cy = top + 24;

  // A press on the transparent corner is not the cat's.
  spawn("xdotool mousemove --sync 601 453 click 1");
  runFor(0.8);
  EXPECT_TRUE(r.clicks.empty());

  // Press, move by (+100, -50) in X11, release: the seam's y grows upward.
  spawn("xdotool mousemove --sync " + std::to_string(cx) + " " + std::to_string(cy) +
        " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(cx + 100) + " " + std::to_string(cy - 50) +
        " sleep 0.3 mouseup 1");
  ASSERT_TRUE(runUntil([&] { return !r.dragEnds.empty(); }));
  EXPECT_EQ(r.clicks, std::vector<int>{1});
  EXPECT_EQ(r.dragEnds[0].P.X, 700);
  EXPECT_EQ(r.dragEnds[0].P.Y, 350);
  runFor(0.2);
  XGeometry g = geometry(windowAt("^TaVi cat$", 700, 402));
  EXPECT_EQ(g.W, 48);

  // A double click: the first press is a single click (and an empty drag).
  r.clicks.clear();
  spawn("xdotool mousemove 724 426 sleep 0.2 click --repeat 2 --delay 60 1");
  ASSERT_TRUE(runUntil([&] { return r.clicks.size() >= 2; }));
  runFor(0.3);
  EXPECT_EQ(r.clicks, (std::vector<int>{1, 2}));

  spawn("xdotool mousemove 724 426 sleep 0.2 click 3");
  EXPECT_TRUE(runUntil([&] { return r.rightClicks == 1; }));

  // Click-through on request.
  r.clicks.clear();
  p.setIgnoresMouseEvents(pv.Panel, true);
  spawn("xdotool mousemove 724 426 sleep 0.2 click 1");
  runFor(0.8);
  EXPECT_TRUE(r.clicks.empty());

  r.dragPanel = 0;
  p.release(print);
  p.release(pv.Panel);
  p.release(image);
}

TEST_F(GtkDesktop, HotKeyIsF2FromAnywhereAndRefusedWhenTaken) {
  // Another client holds F2: the grab is refused and nothing is left over.
  TempDir dir;
  std::string held = dir.path() + "/held";
  spawn("python3 " + quote(gScripts + "/x11.py") + " hold-key F2 2 > " + quote(held));
  ASSERT_TRUE(runUntil([&] { return fs::exists(held) && fs::file_size(held) > 0; }));
  EXPECT_EQ(p.installHotkey(), 0u);
  runFor(2.5);

  Ref hotkey = p.installHotkey();
  ASSERT_NE(hotkey, 0u);
  spawn("xdotool key F2");
  EXPECT_TRUE(runUntil([&] { return r.hotkeys == 1; }));
  spawn("xdotool key F2");
  EXPECT_TRUE(runUntil([&] { return r.hotkeys == 2; }));
  // Num Lock on does not hide the key.
  spawn("xdotool keydown Num_Lock keyup Num_Lock key F2 keydown Num_Lock keyup Num_Lock");
  EXPECT_TRUE(runUntil([&] { return r.hotkeys == 3; }));
  p.release(hotkey);
}

TEST_F(GtkDesktop, ASecondInstanceShowsTheFirstAndEnds) {
  TempDir dir;
  std::string status = dir.path() + "/status";
  spawn(quote(gSelf) + " --second-instance; echo $? > " + quote(status));
  ASSERT_TRUE(runUntil([&] { return r.reopens == 1 && fs::exists(status) && fs::file_size(status) > 0; }));
  std::ifstream in(status);
  int code = -1;
  in >> code;
  EXPECT_EQ(code, 0);
}

// The settings window is tavi-settings's. The page posts from its top
// frame, and has a file iframe and a srcdoc iframe (same origin as the
// page) that would post too; only the top frame's messages arrive. Nothing
// but the page's own document loads, and a foreign one finds no bridge.
TEST_F(GtkDesktop, SettingsPageTalksOnlyFromItsTopFrame) {
  TempDir dir;
  std::ofstream(dir.path() + "/index.html")
      << "<!doctype html><meta charset=utf-8><title>t</title>"
         "<iframe src='child.html'></iframe>"
         "<iframe srcdoc=\"<script>try { window.webkit.messageHandlers.tavi.postMessage('srcdoc') } catch (e) {}"
         " parent.postMessage('srcdoc-done', '*')</script>\"></iframe>"
         "<script>"
         "var h = window.webkit.messageHandlers.tavi;"
         "h.postMessage('top'); h.postMessage({ command: 'not a string' });"
         "setTimeout(function () {"
         "  fetch('secret.txt').then(function (r) { return r.text() })"
         "    .then(function (t) { h.postMessage('read:' + t) }, function () { h.postMessage('read:refused') });"
         "}, 1000);"
         "</script>";
  std::ofstream(dir.path() + "/child.html")
      << "<script>try { window.webkit.messageHandlers.tavi.postMessage('child') } catch (e) {}"
         " parent.postMessage('child-done', '*')</script>";
  std::ofstream(dir.path() + "/secret.txt") << "secret";
  // A document that is not the page: it tries every way to the bridge.
  TempDir elsewhere;
  std::ofstream(elsewhere.path() + "/foreign.html")
      << "<!doctype html><title>foreign</title><script>"
         "try { window.webkit.messageHandlers.tavi.postMessage('foreign') } catch (e) {}"
         "document.dispatchEvent(new CustomEvent('tavi-bridge:tavi', { detail: 'foreign event' }));"
         "</script>";

  std::vector<MenuEntry> entries = {
      {"تنظیمات / Settings", MenuAction::ShowSettings, ",", false},
      {"توقف یا ادامه / Pause or resume", MenuAction::Toggle, "p", false},
      {"", MenuAction::ShowSettings, "", true},
      {"خروج از TaVi / Quit TaVi", MenuAction::Quit, "q", false},
  };
  p.buildMenus("TaVi", entries, "TaVi \u23F8");
  SettingsWindowOptions options{"TaVi \u2014 kestrovani",   {1100, 820}, {750, 600},
                                dir.path() + "/index.html", dir.path(),  "tavi"};
  WindowAndWebView w = p.createSettingsWindow(options);
  EXPECT_EQ(processesNamed("tavi-settings"), 0) << "nothing starts before the window shows";
  p.makeKeyAndOrderFront(w.Window);
  p.activate();
  ASSERT_TRUE(runUntil(
      [&] {
        auto got = r.strings(w.WebView);
        return !got.empty() && got.back().rfind("read:", 0) == 0;
      },
      20));
  runFor(0.5);
  EXPECT_EQ(r.strings(w.WebView), (std::vector<std::string>{"top", "<not a string>", "read:refused"}));
  for (const auto& [v, m] : r.messages) EXPECT_TRUE(m.IsMainFrame);
  EXPECT_EQ(processesNamed("tavi-settings"), 1);

  auto windows = visibleWindows("^TaVi \u2014 kestrovani$");
  ASSERT_EQ(windows.size(), 1u);
  XGeometry g = geometry(windows[0]);
  EXPECT_EQ(g.W, 1100);
  // The page's 820 do not fit the 800 pixels of this screen: the window
  // takes the screen's height less room for a title bar.
  EXPECT_EQ(g.H, 800 - 48);
  EXPECT_LE(g.Y + g.H, 800);
  EXPECT_EQ(pixel(g.X + 2, g.Y + 2), pixel(g.X + g.W / 2, g.Y + g.H / 2))
      << "the page starts at the window's top: no menu bar above it";

  // The cat's side knows where the other program's window is (seam
  // coordinates: from the bottom of this 800-pixel screen) and hears when it
  // moves, so the cat can keep out from under it.
  auto text = [](Rect f) {
    return std::to_string(int(f.P.X)) + "," + std::to_string(int(f.P.Y)) + " " + std::to_string(int(f.S.W)) + "x" +
           std::to_string(int(f.S.H));
  };
  auto seamFrame = [&](const XGeometry& x) {
    return text(Rect{{double(x.X), double(800 - x.Y - x.H)}, {double(x.W), double(x.H)}});
  };
  EXPECT_TRUE(runUntil([&] { return text(p.frame(w.Window)) == seamFrame(g); })) << text(p.frame(w.Window));
  int changes = r.desktopChanges;
  capture("xdotool windowmove --sync " + windows[0] + " 40 30");
  EXPECT_TRUE(runUntil([&] {
    return r.desktopChanges > changes && text(p.frame(w.Window)) == seamFrame(geometry(windows[0]));
  })) << text(p.frame(w.Window));
  EXPECT_EQ(p.frame(w.Window).P.X, 40);

  // Its identity is the desktop entry's: docks tie it to the app by its
  // class and show the app's icon.
  EXPECT_EQ(capture("xprop -id " + windows[0] + " WM_CLASS"), "WM_CLASS(STRING) = \"tavi\", \"app.tavi.TaVi\"");
  EXPECT_EQ(capture("xprop -id " + windows[0] + " -notype _NET_WM_ICON | head -c 20"), "_NET_WM_ICON = \tIcon")
      << "the app's icon";

  // The menu's keys work in the window.
  capture("xdotool windowfocus --sync " + windows[0]);
  spawn("xdotool key ctrl+p");
  EXPECT_TRUE(runUntil([&] { return !r.actions.empty(); }));
  EXPECT_EQ(r.actions, std::vector<MenuAction>{MenuAction::Toggle});

  // Navigations away are refused; one to the outside is the delegate's to
  // open elsewhere.
  r.navigations.clear();
  p.evaluateJavaScript(w.WebView, "location.href = 'https://example.invalid/some/path?q=1'");
  ASSERT_TRUE(runUntil([&] { return !r.navigations.empty(); }));
  EXPECT_EQ(r.navigations[0].Scheme, "https");
  EXPECT_EQ(r.navigations[0].Host, "example.invalid");
  EXPECT_EQ(r.navigations[0].URL, "https://example.invalid/some/path?q=1");
  // A foreign local file (as a dropped one would be) is refused outright,
  // even though this delegate would allow every file; so is loading the
  // page's own file anew, which would lose what the page holds.
  p.evaluateJavaScript(
      w.WebView, "window.unsaved = 'kept'; location.href = " + quote("file://" + elsewhere.path() + "/foreign.html"));
  runFor(1);
  p.evaluateJavaScript(w.WebView, "location.reload()");
  runFor(1);
  EXPECT_EQ(r.navigations.size(), 1u) << "local files are not the delegate's to open";
  p.evaluateJavaScript(w.WebView,
                       "window.webkit.messageHandlers.tavi.postMessage(location.pathname + ' ' + window.unsaved)");
  EXPECT_TRUE(runUntil([&] { return r.strings(w.WebView).back() == dir.path() + "/index.html kept"; }));
  // Moving within the page (its tabs' fragments) stays allowed.
  p.evaluateJavaScript(w.WebView,
                       "location.hash = '#tab=studio'; window.webkit.messageHandlers.tavi.postMessage(location.hash + "
                       "' ' + window.unsaved)");
  EXPECT_TRUE(runUntil([&] { return r.strings(w.WebView).back() == "#tab=studio kept"; }));

  // The close button asks first; the answer "no" keeps the window, hidden.
  r.closeAnswer = false;
  spawn("python3 " + quote(gScripts + "/x11.py") + " close " + windows[0]);
  ASSERT_TRUE(runUntil([&] { return !r.closeRequests.empty(); }));
  EXPECT_EQ(r.closeRequests[0], w.Window);
  EXPECT_TRUE(p.isVisible(w.Window)) << "hiding is the delegate's business";
  p.orderOut(w.Window);
  runFor(0.3);
  EXPECT_TRUE(visibleWindows("^TaVi \u2014 kestrovani$").empty());
  EXPECT_EQ(p.frame(w.Window).S.W, 0) << "a hidden window covers nothing";
  p.makeKeyAndOrderFront(w.Window);
  runFor(0.3);
  p.evaluateJavaScript(w.WebView, "window.webkit.messageHandlers.tavi.postMessage('same page')");
  EXPECT_TRUE(runUntil([&] { return r.strings(w.WebView).back() == "same page"; }));
  p.orderOut(w.Window);

  // Released, the window's program and its web process end; loaded again,
  // the page is back (with the fragment it was given) and talks as before.
  p.unloadSettingsPage(w.Window);
  EXPECT_TRUE(
      runUntil([&] { return processesNamed("tavi-settings") == 0 && processesNamed("WebKitWebProces") == 0; }, 20));
  EXPECT_TRUE(r.pagesGone.empty()) << "a release is not a loss";
  r.messages.clear();
  p.loadSettingsPage(w.Window, "#tab=studio");
  p.makeKeyAndOrderFront(w.Window);
  EXPECT_TRUE(runUntil([&] { return !r.strings(w.WebView).empty(); }, 20));
  EXPECT_EQ(r.strings(w.WebView).front(), "top");
  p.evaluateJavaScript(w.WebView, "window.webkit.messageHandlers.tavi.postMessage(location.hash)");
  EXPECT_TRUE(runUntil([&] {
    auto got = r.strings(w.WebView);
    return std::find(got.begin(), got.end(), "#tab=studio") != got.end();
  }));
  EXPECT_EQ(visibleWindows("^TaVi \u2014 kestrovani$").size(), 1u);

  // Killed, shown or hidden: the delegate hears of it once, and the page
  // comes back on the next load.
  for (bool shown : {true, false}) {
    if (!shown) p.orderOut(w.Window);
    runFor(0.3);
    r.pagesGone.clear();
    std::vector<int> hosts = descendantsNamed("tavi-settings");
    ASSERT_EQ(hosts.size(), 1u) << shown;
    ::kill(hosts[0], SIGKILL);
    ASSERT_TRUE(runUntil([&] { return !r.pagesGone.empty(); }, 10)) << shown;
    EXPECT_EQ(r.pagesGone, std::vector<Ref>{w.Window}) << shown;
    EXPECT_FALSE(p.isVisible(w.Window)) << shown;
    EXPECT_TRUE(runUntil([&] { return visibleWindows("^TaVi \u2014 kestrovani$").empty(); })) << shown;
    r.messages.clear();
    p.loadSettingsPage(w.Window, "");
    p.makeKeyAndOrderFront(w.Window);
    EXPECT_TRUE(runUntil([&] { return !r.strings(w.WebView).empty(); }, 20)) << shown;
    EXPECT_EQ(visibleWindows("^TaVi \u2014 kestrovani$").size(), 1u) << shown;
  }
  p.orderOut(w.Window);
}

// A card as the core makes one: its document for a web view, its content
// for a desktop that draws it.
CardOptions card(const std::string& title, double x, double y, const std::string& text, bool rtl) {
  CardOptions o;
  o.Title = title;
  o.Frame = Rect{{x, y}, {420, 330}};
  o.Html = "<!doctype html><p>not drawn here</p><script>location.href = 'https://example.invalid/card'</script>";
  o.BaseURL = "file://" + gResources + "/";
  o.Content.Text = text;
  o.Content.LineFeedsBreak = true;
  if (rtl) o.Content.TextDirection = CardContent::Direction::RightToLeft;
  return o;
}

// The x positions of the pixels in a screen region that are not `background`.
std::vector<int> inkColumns(int x, int y, int w, int h, const std::string& background) {
  std::istringstream in(capture("import -silent -window root png:- | convert png:- -crop " + std::to_string(w) + "x" +
                                std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                " +repage txt:-"));
  std::vector<int> columns;
  for (std::string line; std::getline(in, line);) {
    auto hash = line.find('#');
    if (line.empty() || line[0] == '#' || hash == std::string::npos) continue;
    if (line.compare(hash, 7, background) != 0) columns.push_back(x + std::atoi(line.c_str()));
  }
  return columns;
}

// While the settings window's page starts, the window is already on screen in
// the page's colours and says, in the page's language, that the page is on
// its way; the page's first word takes that away. The page here is a named
// pipe, so it stays on its way until the test writes it.
TEST_F(GtkDesktop, WhileThePageStartsTheWindowSaysSoInThePagesLanguage) {
  struct Case {
    const char* language;
  };
  for (Case c : {Case{"en"}, Case{"fa"}}) {
    TempDir dir;
    std::string page = dir.path() + "/index.html";
    ASSERT_EQ(::mkfifo(page.c_str(), 0600), 0);
    SettingsWindowOptions options{"TaVi \u2014 kestrovani", {1100, 820}, {750, 600}, page, dir.path(), "tavi"};
    // The window of an earlier case (or test) goes first.
    p.release(p.createSettingsWindow(options).Window);
    ASSERT_TRUE(runUntil([&] { return visibleWindows("^TaVi \u2014 kestrovani$").empty(); }, 10)) << c.language;
    p.setSettingsLanguage(c.language);
    WindowAndWebView w = p.createSettingsWindow(options);
    p.makeKeyAndOrderFront(w.Window);
    ASSERT_TRUE(runUntil([&] { return visibleWindows("^TaVi \u2014 kestrovani$").size() == 1; }, 20)) << c.language;
    runFor(0.5);
    XGeometry g = geometry(visibleWindows("^TaVi \u2014 kestrovani$")[0]);
    // One line of text, in the middle of the page's background.
    std::vector<int> ink = inkColumns(g.X, g.Y + g.H / 2 - 40, g.W, 80, "#FBF1E6");
    ASSERT_FALSE(ink.empty()) << c.language << ": the window says nothing while the page starts";
    int middle = (*std::min_element(ink.begin(), ink.end()) + *std::max_element(ink.begin(), ink.end())) / 2;
    EXPECT_NEAR(middle, g.X + g.W / 2, 40) << c.language;
    EXPECT_TRUE(inkColumns(g.X, g.Y + 20, g.W, 80, "#FBF1E6").empty()) << c.language << ": only the one line";
    if (const char* shots = std::getenv("TAVI_SHOTS_DIR"))
      capture("import -silent -window root " + quote(std::string(shots) + "/settings-waiting-" + c.language + ".png"));

    // A page that can load in place of the pipe, and a new start of the
    // window's program: the page speaks, the line goes, the page shows.
    std::filesystem::remove(page);
    std::ofstream(page) << "<!doctype html><meta charset=utf-8><body style='background:#fbf1e6'>"
                           "<script>window.webkit.messageHandlers.tavi.postMessage('here')</script>";
    r.pagesGone.clear();
    r.messages.clear();
    std::vector<int> hosts = descendantsNamed("tavi-settings");
    ASSERT_EQ(hosts.size(), 1u) << c.language;
    ::kill(hosts[0], SIGKILL);
    ASSERT_TRUE(runUntil([&] { return !r.pagesGone.empty(); }, 10)) << c.language;
    p.loadSettingsPage(w.Window, "");
    p.makeKeyAndOrderFront(w.Window);
    EXPECT_TRUE(runUntil([&] { return !r.strings(w.WebView).empty(); }, 20)) << c.language;
    runFor(0.5);
    EXPECT_TRUE(inkColumns(g.X, g.Y + g.H / 2 - 40, g.W, 80, "#FBF1E6").empty()) << c.language;
    p.release(w.Window);
  }
}

// Another program's window holding the keyboard focus: the stand-in for
// the terminal the user is typing in.
std::string focusedStandIn(const TempDir& dir, const std::string& name) {
  std::string idFile = dir.path() + "/" + name;
  spawn("xmessage -title " + name +
        " -geometry 300x200+960+20 'typing here' & sleep 0.3; "
        "xdotool search --sync --name '^" +
        name + "$' | head -n 1 > " + quote(idFile));
  for (int i = 0; i < 100 && !(fs::exists(idFile) && fs::file_size(idFile) > 0); ++i) ::usleep(50000);
  return capture("cat " + quote(idFile));
}

std::string focusedWindow() { return capture("xdotool getwindowfocus"); }

// Cards are drawn by GTK: no web process, the document's colours, the text
// in its direction, the photo; they never take the keyboard focus, and a
// click on one closes it where no window manager gives it a close button.
TEST_F(GtkDesktop, CardsAreDrawnWithoutAWebProcessNeverTakeTheFocusAndCloseOnAClick) {
  TempDir dir;
  std::string other = focusedStandIn(dir, "card-focus-test");
  ASSERT_FALSE(other.empty());
  capture("xdotool windowfocus --sync " + other);
  ASSERT_EQ(focusedWindow(), other);

  int before = webProcesses();
  WindowAndWebView rtl = p.makeCardWindow(card("TaVi \u00B7 rtl", 60, 100, "سلام گربه", true));
  WindowAndWebView ltr = p.makeCardWindow(card("TaVi \u00B7 ltr", 500, 100, "Hi cat\nA second line", false));
  CardOptions reminder = card("TaVi \u00B7 reminder", 500, 450, "یک لیوان آب بنوشید.\nهمین حالا", true);
  reminder.Content.LineFeedsBreak = false;
  WindowAndWebView rem = p.makeCardWindow(reminder);
  CardOptions photo = card("TaVi \u00B7 photo", 60, 450, "", false);
  photo.Content.PhotoPath = gResources + "/assets/photo-chelsea.png";
  photo.Content.Credits = {"Photo credit line", "example.org/page"};
  WindowAndWebView pic = p.makeCardWindow(photo);
  EXPECT_EQ(rtl.WebView, 0u) << "no web view behind a card";
  for (Ref w : {rtl.Window, ltr.Window, pic.Window, rem.Window}) p.makeKeyAndOrderFront(w);
  p.activate();
  ASSERT_TRUE(runUntil([&] { return visibleWindows("^TaVi \u00B7 (rtl|ltr|photo|reminder)$").size() == 4; }));
  runFor(0.8);
  EXPECT_EQ(webProcesses(), before) << "a card starts no web process";
  EXPECT_EQ(focusedWindow(), other) << "showing cards leaves the focus where it was";

  std::string window = windowAt("^TaVi \u00B7 rtl$", 60, 800 - 100 - 330);
  ASSERT_FALSE(window.empty()) << "placed as the seam says";
  XGeometry g = geometry(window);
  EXPECT_EQ(g.W, 420);
  EXPECT_EQ(g.H, 330);
  int top = 800 - 100 - 330;
  EXPECT_EQ(pixel(63, top + 3), "#DEE3E9") << "the card's background";
  // The first line of text sits below the padding and the paragraph's
  // margin; Persian runs from the right edge, English from the left.
  std::vector<int> ink = inkColumns(60 + 24, top + 42, 372, 34, "#DEE3E9");
  ASSERT_FALSE(ink.empty()) << "the text is drawn";
  EXPECT_GT(*std::min_element(ink.begin(), ink.end()), 60 + 210) << "right to left, against the right edge";
  EXPECT_GE(*std::max_element(ink.begin(), ink.end()), 60 + 420 - 24 - 4);
  ink = inkColumns(500 + 24, top + 42, 372, 34, "#DEE3E9");
  ASSERT_FALSE(ink.empty());
  EXPECT_LE(*std::min_element(ink.begin(), ink.end()), 500 + 24 + 4) << "left to right, against the left edge";
  EXPECT_LT(*std::max_element(ink.begin(), ink.end()), 500 + 210);
  int photoTop = 800 - 450 - 330;
  EXPECT_FALSE(inkColumns(60 + 24, photoTop + 24, 372, 200, "#DEE3E9").empty()) << "the photo";
  EXPECT_FALSE(inkColumns(60 + 24, photoTop + 24 + 200 + 11, 372, 40, "#DEE3E9").empty()) << "its credits";
  // A reminder's line feed is white space: one line, from the right.
  int reminderTop = 800 - 450 - 330;
  ink = inkColumns(500 + 24, reminderTop + 42, 372, 34, "#DEE3E9");
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(*std::max_element(ink.begin(), ink.end()), 500 + 420 - 24 - 4);
  EXPECT_TRUE(inkColumns(500 + 24, reminderTop + 42 + 40, 372, 40, "#DEE3E9").empty()) << "no second line";
  if (const char* shots = std::getenv("TAVI_SHOTS_DIR"))
    capture("import -silent -window root " + quote(std::string(shots) + "/cards-no-wm.png"));

  // A click on the card asks the core, as its close button would.
  r.closeRequests.clear();
  r.closeAnswer = true;
  capture("xdotool mousemove 270 " + std::to_string(top + 200) + " click 1");
  ASSERT_TRUE(runUntil([&] { return !p.isVisible(rtl.Window); }));
  ASSERT_EQ(r.closeRequests.size(), 1u);
  EXPECT_EQ(r.closeRequests[0], rtl.Window);
  EXPECT_TRUE(p.isVisible(ltr.Window));
  EXPECT_EQ(focusedWindow(), other) << "clicking a card does not take the focus";
  r.closeAnswer = false;
  for (Ref w : {rtl.Window, ltr.Window, pic.Window, rem.Window}) {
    p.close(w);
    p.release(w);
  }
  runFor(0.2);
  EXPECT_TRUE(visibleWindows("^TaVi \u00B7 (rtl|ltr|photo|reminder)$").empty());
  capture("xdotool windowkill " + other);
}

// Every TaVi window names the desktop entry in WM_CLASS and carries the
// app's icon.
TEST_F(GtkDesktop, WindowsCarryTheAppsClassAndIcon) {
  WindowAndWebView c = p.makeCardWindow(card("TaVi \u00B7 identity", 60, 100, "x", false));
  p.makeKeyAndOrderFront(c.Window);
  ASSERT_TRUE(runUntil([&] { return visibleWindows("^TaVi \u00B7 identity$").size() == 1; }));
  std::string id = visibleWindows("^TaVi \u00B7 identity$")[0];
  EXPECT_EQ(capture("xprop -id " + id + " WM_CLASS"), "WM_CLASS(STRING) = \"tavi\", \"app.tavi.TaVi\"");
  std::string icon = capture("xprop -id " + id + " -notype _NET_WM_ICON | head -c 200");
  EXPECT_EQ(icon.rfind("_NET_WM_ICON =", 0), 0u) << icon;
  EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << "the smallest of the app's icons comes first: " << icon;
  p.close(c.Window);
  p.release(c.Window);
  // The picture panels are X windows of their own: the same class.
  PanelAndView pet = p.makePanel(ViewKind::CatView, Rect{{300, 300}, {48, 48}});
  p.setImage(pet.View, sprite(4));
  p.orderFrontRegardless(pet.Panel);
  ASSERT_TRUE(runUntil([&] { return !visibleWindows("^TaVi cat$").empty(); }));
  EXPECT_EQ(capture("xprop -id " + visibleWindows("^TaVi cat$")[0] + " WM_CLASS"),
            "WM_CLASS(STRING) = \"tavi\", \"app.tavi.TaVi\"");
  p.close(pet.Panel);
  p.release(pet.Panel);
}

TEST_F(GtkDesktop, BroadcastPanelLaysOutFromTheBottomLeftAndItsButtonCloses) {
  BroadcastPanelLayout options;
  options.ContentSize = Size{340, 220};
  options.Background = Color{1.0, 0.99, 0.94, 1.0};
  options.Heading = LabelLayout{"\u2709 پیام", Rect{{14, 184}, {305, 24}}, 12};
  options.Title = LabelLayout{"<b>not markup</b>", Rect{{14, 153}, {305, 28}}, 15};
  options.TextAreaFrame = Rect{{14, 49}, {312, 99}};
  options.TextFrame = Rect{{0, 0}, {292, 99}};
  options.Text = "<i>plain</i> & text";
  options.ButtonFrame = Rect{{211, 10}, {115, 32}};
  options.ButtonTitle = "باشه، دیدم";
  Ref panel = p.makeBroadcastPanel(options);
  ASSERT_NE(panel, 0u);
  p.setFrameOrigin(panel, Point{500, 300});
  p.orderFrontRegardless(panel);
  runFor(0.5);
  int top = 800 - 300 - 220;
  XGeometry g = geometry(windowAt("^TaVi$", 500, top));
  EXPECT_EQ(g.W, 340);
  EXPECT_EQ(g.H, 220);
  EXPECT_EQ(pixel(503, top + 3), "#FFFCF0") << "the panel's background";
  // The button's middle, its frame turned upside down.
  spawn("xdotool mousemove --sync " + std::to_string(500 + 211 + 57) + " " + std::to_string(top + 220 - 10 - 16) +
        " click 1");
  EXPECT_TRUE(runUntil([&] { return r.broadcastCloses == 1; }));
  p.close(panel);
  p.release(panel);
}

TEST_F(GtkDesktop, ImagesAndSoundsLoadOnlyFromReadableFiles) {
  TempDir dir;
  std::string wav = dir.path() + "/beep.wav";
  {
    // 0.1 s of silence, 8 kHz mono 8-bit.
    std::ofstream out(wav, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + 800);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out << "data";
    u32(800);
    out << std::string(800, '\x80');
  }
  std::ofstream(dir.path() + "/not-a-picture.png") << "text";
  EXPECT_EQ(p.loadImage(dir.path() + "/missing.png"), 0u);
  EXPECT_EQ(p.loadImage(dir.path() + "/not-a-picture.png"), 0u);
  EXPECT_EQ(p.loadSound(dir.path() + "/missing.wav"), 0u);
  EXPECT_EQ(p.loadSound(dir.path()), 0u);
  Ref sound = p.loadSound(wav);
  ASSERT_NE(sound, 0u);
  p.setVolume(sound, 0.55f);
  p.play(sound);
  runFor(0.3);
  p.stop(sound);
  p.play(sound);
  p.release(sound);
  runFor(0.1);
}

// Monitors and capabilities as GDK and the X server tell them: one 1280 × 800
// output on Xvfb, no compositor until xcompmgr runs, no tray, no sound card.
TEST_F(GtkDesktop, TellsWhatTheDesktopOffers) {
  std::vector<Monitor> monitors = p.monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].Frame.P.X, 0);
  EXPECT_EQ(monitors[0].Frame.P.Y, 0);
  EXPECT_EQ(monitors[0].Frame.S.W, 1280);
  EXPECT_EQ(monitors[0].Frame.S.H, 800);
  EXPECT_EQ(monitors[0].Scale, 1);

  using C = DesktopCapabilities;
  C c = p.capabilities(false);
  EXPECT_EQ(c.Transparency, C::TransparencyKind::Shaped);
  EXPECT_EQ(c.StatusItem, C::StatusItemKind::None) << "no status item was made";
  EXPECT_EQ(c.Session, C::SessionKind::X11);
  EXPECT_EQ(c.Scale, 1);
  EXPECT_FALSE(c.SoundChecked);
  c = p.capabilities(true);
  EXPECT_TRUE(c.SoundChecked);
  if (c.SoundOutput) {
    EXPECT_FALSE(c.SoundSink.empty());
  } else {
    EXPECT_TRUE(c.SoundSink.empty());
  }

  // The road through the session is taken once, before GTK opens (the
  // choice itself: GtkSession below); it is what runs that is told.
  ::setenv("WAYLAND_DISPLAY", "wayland-9", 1);
  EXPECT_EQ(p.capabilities(false).Session, C::SessionKind::X11);
  ::unsetenv("WAYLAND_DISPLAY");

  TempDir dir;
  std::string pid = dir.path() + "/pid";
  spawn("xcompmgr & echo $! > " + quote(pid));
  EXPECT_TRUE(runUntil([&] { return p.capabilities(false).Transparency == C::TransparencyKind::Compositor; }));
  std::ifstream in(pid);
  int compositor = 0;
  in >> compositor;
  ASSERT_GT(compositor, 0);
  ::kill(compositor, SIGTERM);
  EXPECT_TRUE(runUntil([&] { return p.capabilities(false).Transparency == C::TransparencyKind::Shaped; }));
}

TEST_F(GtkDesktop, TheHotKeyTakenByAnotherProgramIsToldAsTaken) {
  using C = DesktopCapabilities;
  TempDir dir;
  std::string held = dir.path() + "/held";
  spawn("python3 " + quote(gScripts + "/x11.py") + " hold-key F2 1 > " + quote(held));
  ASSERT_TRUE(runUntil([&] { return fs::exists(held) && fs::file_size(held) > 0; }));
  EXPECT_EQ(p.installHotkey(), 0u);
  EXPECT_EQ(p.capabilities(false).Hotkey, C::HotkeyState::Taken);
  runFor(1.5);
  Ref hotkey = p.installHotkey();
  ASSERT_NE(hotkey, 0u);
  EXPECT_EQ(p.capabilities(false).Hotkey, C::HotkeyState::Ours);
  p.release(hotkey);
}

// The window manager's EWMH hints, set here by hand as one would set them:
// the active window and its full-screen state arrive as property changes,
// each told to the core once, without polling.
TEST_F(GtkDesktop, TheActiveWindowGoingFullScreenIsTold) {
  TempDir dir;
  std::string idFile = dir.path() + "/id";
  spawn(
      "xmessage -title fullscreen-test -bw 0 -geometry 400x300+100+50 'full screen' & sleep 0.5; "
      "xdotool search --sync --name '^fullscreen-test$' | head -n 1 > " +
      quote(idFile));
  ASSERT_TRUE(runUntil([&] { return fs::exists(idFile) && fs::file_size(idFile) > 0; }));
  std::string window = capture("cat " + quote(idFile));
  EXPECT_FALSE(p.activeFullScreenFrame());

  int before = r.desktopChanges;
  capture("xprop -root -f _NET_ACTIVE_WINDOW 32x -set _NET_ACTIVE_WINDOW " + window);
  ASSERT_TRUE(runUntil([&] { return r.desktopChanges > before; }));
  EXPECT_FALSE(p.activeFullScreenFrame()) << "active, not yet full screen";

  before = r.desktopChanges;
  capture("xprop -id " + window + " -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_FULLSCREEN");
  ASSERT_TRUE(runUntil([&] { return r.desktopChanges > before; }));
  auto frame = p.activeFullScreenFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->P.X, 100);
  EXPECT_EQ(frame->P.Y, 800 - 50 - 300);
  EXPECT_EQ(frame->S.W, 400);

  before = r.desktopChanges;
  capture("xprop -id " + window + " -remove _NET_WM_STATE");
  ASSERT_TRUE(runUntil([&] { return r.desktopChanges > before; }));
  EXPECT_FALSE(p.activeFullScreenFrame());
  capture("xprop -root -remove _NET_ACTIVE_WINDOW");
  capture("xdotool windowkill " + window);
}

// The road through the session, chosen before GTK opens: a Wayland session
// whose compositor does not answer (or offers no layer-shell) runs through
// XWayland; TAVI_BACKEND forces either, and says it was chosen.
TEST(GtkSession, TheRoadFollowsTheSessionAndTheChoice) {
  using K = DesktopCapabilities::SessionKind;
  struct Row {
    const char* forced;
    const char* waylandDisplay;  // a socket nobody listens on, when set
    const char* sessionType;
    K kind;
    const char* backend;
  };
  const Row rows[] = {
      {nullptr, nullptr, nullptr, K::X11, "x11"},
      {nullptr, nullptr, "wayland", K::XWayland, "x11"},
      {nullptr, "tavi-nobody-listens", nullptr, K::XWayland, "x11"},
      {"x11", "tavi-nobody-listens", nullptr, K::XWaylandChosen, "x11"},
      {"x11", nullptr, nullptr, K::X11, "x11"},
      {"wayland", nullptr, nullptr, K::Wayland, "wayland"},
      {"something else", nullptr, nullptr, K::X11, "x11"},
  };
  const char* names[] = {"TAVI_BACKEND", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  for (const Row& r : rows) {
    const char* values[] = {r.forced, r.waylandDisplay, r.sessionType};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
    SessionChoice choice = chooseSession();
    EXPECT_EQ(choice.kind, r.kind) << (r.forced ? r.forced : "-") << " " << (r.waylandDisplay ? r.waylandDisplay : "-");
    EXPECT_STREQ(choice.backend, r.backend);
  }
  for (auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

// Under a window manager (openbox, last: it stays in charge of the
// display), a card maps without taking the focus from the window the user
// types in, and a click on it closes it.
TEST_F(GtkDesktop, UnderAWindowManagerCardsLeaveTheFocusAlone) {
  TempDir dir;
  std::string pidFile = dir.path() + "/openbox";
  spawn("openbox --sm-disable & echo $! > " + quote(pidFile));
  ASSERT_TRUE(runUntil([&] { return !capture("xprop -root _NET_SUPPORTING_WM_CHECK | grep -o 0x").empty(); }));
  std::string other = focusedStandIn(dir, "card-wm-focus-test");
  ASSERT_FALSE(other.empty());
  capture("xdotool windowactivate --sync " + other);
  ASSERT_TRUE(runUntil([&] { return capture("xdotool getactivewindow") == other; }));

  WindowAndWebView one = p.makeCardWindow(card("TaVi \u00B7 managed", 60, 100, "یادداشت", true));
  WindowAndWebView two = p.makeCardWindow(card("TaVi \u00B7 managed two", 90, 130, "note", false));
  p.makeKeyAndOrderFront(one.Window);
  p.makeKeyAndOrderFront(two.Window);
  p.activate();
  ASSERT_TRUE(runUntil([&] { return visibleWindows("^TaVi \u00B7 managed( two)?$").size() == 2; }));
  runFor(1.0);
  EXPECT_EQ(capture("xdotool getactivewindow"), other) << "the cards took the focus";
  EXPECT_EQ(focusedWindow(), other);
  if (const char* shots = std::getenv("TAVI_SHOTS_DIR"))
    capture("import -silent -window root " + quote(std::string(shots) + "/cards-openbox.png"));

  r.closeRequests.clear();
  r.closeAnswer = true;
  XGeometry g = geometry(visibleWindows("^TaVi \u00B7 managed two$")[0]);
  capture("xdotool mousemove " + std::to_string(g.X + 200) + " " + std::to_string(g.Y + 250) + " click 1");
  ASSERT_TRUE(runUntil([&] { return !p.isVisible(two.Window); }));
  EXPECT_EQ(r.closeRequests, std::vector<Ref>{two.Window});
  runFor(0.5);
  EXPECT_EQ(capture("xdotool getactivewindow"), other);
  r.closeAnswer = false;
  for (Ref w : {one.Window, two.Window}) {
    p.close(w);
    p.release(w);
  }
  capture("xdotool windowkill " + other);
  std::ifstream in(pidFile);
  int wm = 0;
  in >> wm;
  if (wm > 0) ::kill(wm, SIGTERM);
  runFor(0.5);
}

}  // namespace
}  // namespace tavi

int main(int argc, char** argv) {
  using namespace tavi;
  gSelf = fs::absolute(argv[0]).string();
  if (argc > 1 && std::string(argv[1]) == "--second-instance") {
    auto platform = makeDesktopPlatform();
    // Ends the process when another instance runs.
    if (platform->open()) return 2;
    return 3;
  }
  const char* scripts = std::getenv("TAVI_GTK_TESTS_DIR");
  const char* resources = std::getenv("TAVI_RESOURCES_DIR");
  gScripts = scripts ? scripts : "";
  gResources = resources ? resources : "";
  ::testing::InitGoogleTest(&argc, argv);
  auto platform = makeDesktopPlatform();
  if (auto error = platform->open()) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  Recorder recorder;
  recorder.platform = platform.get();
  platform->setDelegate(&recorder);
  gPlatform = platform.get();
  gRecorder = &recorder;
  int result = RUN_ALL_TESTS();
  platform->setDelegate(nullptr);
  return result;
}
