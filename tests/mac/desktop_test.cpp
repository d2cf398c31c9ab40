// The backend on a real GNUstep display (Xvfb, started by run_on_xvfb.sh),
// in this process: the program's own start-up with the real core, then the
// timer, resuming and pausing, checked through AppKit and through the X
// server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "mac_support.h"
#include "platform/mac/mac_platform.h"
#include "shell/delegate.h"
#include "shell/startup.h"
#include "support/temp_dir.h"
#include "x11_tools.h"

namespace tavi::testing {
namespace {

using namespace tavi::mac;

// The program's delegate, counting ticks on the way.
class CountingDelegate final : public Delegate {
 public:
  explicit CountingDelegate(AppState& s) : inner_(s) {}
  void closeBroadcast() override { inner_.closeBroadcast(); }
  void tick() override {
    ++ticks;
    inner_.tick();
  }
  void menuAction(MenuAction action) override { inner_.menuAction(action); }
  bool windowShouldClose(Ref window) override { return inner_.windowShouldClose(window); }
  void reopen() override { inner_.reopen(); }
  void scriptMessage(Ref webView, const ScriptMessage& m) override { inner_.scriptMessage(webView, m); }
  NavigationPolicy decideNavigation(Ref webView, const NavigationRequest& r) override {
    return inner_.decideNavigation(webView, r);
  }
  void mouseDown(int clickCount) override { inner_.mouseDown(clickCount); }
  void rightMouseDown() override { inner_.rightMouseDown(); }
  void hotkey() override { inner_.hotkey(); }
  void desktopChanged() override { inner_.desktopChanged(); }
  void willTerminate() override { inner_.willTerminate(); }

  int ticks = 0;

 private:
  TaViDelegate inner_;
};

// Walking only, so that a resumed cat is sure to move; silent.
constexpr const char* kWalkingSettings =
    R"({"language":"en","sound":false,"volume":55,"size":48,"mischief":"calm","min":3,"max":3,"follow":8,)"
    R"("enabled":{"roam":true}})";

struct DesktopApp {
  DesktopApp() : random(7), state(platform, random), delegate(state) {
    std::string settings = home / "Library/Application Support/TaVi/settings.json";
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    EXPECT_TRUE(writeFile(settings, kWalkingSettings).ok());
    env.executable = std::string(TAVI_GNUSTEP_BUNDLE) + "/Contents/MacOS/tavi";
    env.workingDirectory = home.path();
    env.home = home.path();
    state.build.SupportURL = "https://t.me/tavi_support_test";
  }

  // Runs the main run loop for a while, as `run` would.
  void spin(double seconds) {
    Bridge& b = platform.bridge();
    b.msg<void>(b.msg(b.cls("NSRunLoop"), "currentRunLoop"),
                "runUntilDate:", b.msg(b.cls("NSDate"), "dateWithTimeIntervalSinceNow:", seconds));
  }

  std::string selectorName(Id item) {
    SEL action = platform.bridge().msg<SEL>(item, "action");
    return action ? sel_getName(action) : "";
  }

  TempDir home;
  MacPlatform platform;
  Random random;
  AppState state;
  CountingDelegate delegate;
  Environment env;
};

std::string show(Rect r) {
  return std::to_string(r.P.X) + "," + std::to_string(r.P.Y) + "," + std::to_string(r.S.W) + "," +
         std::to_string(r.S.H);
}

TEST(MacDesktop, StartUpShowsThePausedCatThenTheTimerMovesItOnceResumed) {
  DesktopApp app;
  ASSERT_EQ(startUp(app.state, app.delegate, app.env, Desktop::Mac), StartResult::Started);
  Bridge& b = app.platform.bridge();
  AppState& s = app.state;
  app.spin(0.5);

  // The cat: a 48-point square on the bottom edge, 65 % of the way across.
  std::optional<Rect> visible = app.platform.mainScreenVisibleFrame();
  ASSERT_TRUE(visible);
  Rect screen = b.msg<Rect>(b.msg(b.cls("NSScreen"), "mainScreen"), "frame");
  Rect expected{{visible->P.X + 0.65 * visible->S.W, visible->P.Y}, {48, 48}};
  EXPECT_EQ(show(app.platform.frame(s.pet.petPanel)), show(expected));
  Id panel = obj(s.pet.petPanel);
  Id view = obj(s.pet.petView);
  EXPECT_TRUE(app.platform.isVisible(s.pet.petPanel));
  EXPECT_EQ(b.msg(panel, "contentView"), view);
  EXPECT_EQ(b.msg<BOOL>(view, "isKindOfClass:", b.cls("TaViCatView")), YES);
  EXPECT_EQ(b.msg<NSUInteger>(panel, "styleMask"), 0u);
  EXPECT_EQ(b.msg<NSInteger>(panel, "level"), 2);  // GNUstep's floating level
  EXPECT_EQ(b.msg<BOOL>(panel, "isOpaque"), NO);
  EXPECT_EQ(b.msg<BOOL>(panel, "hasShadow"), NO);
  EXPECT_EQ(b.msg<double>(b.msg(panel, "backgroundColor"), "alphaComponent"), 0);

  // Showing sprite 4.
  ASSERT_NE(s.pet.catImages[4], 0u);
  EXPECT_EQ(b.msg(view, "image"), obj(s.pet.catImages[4]));
  EXPECT_EQ(s.pet.shownFrame, 4);

  // The X server shows the same window at the same place.
  int top = static_cast<int>(screen.S.H - expected.P.Y - 48);
  auto cats = shownWindows(b.str(b.msg(b.msg(b.cls("NSProcessInfo"), "processInfo"), "processName")), 48, 48);
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0].x, static_cast<int>(expected.P.X));
  EXPECT_EQ(cats[0].y, top);

  // The toy waits hidden; the settings window is open, without a page (no
  // WebKit here), and the menus hold the six entries.
  EXPECT_FALSE(app.platform.isVisible(s.pet.toyPanel));
  EXPECT_EQ(show(app.platform.frame(s.pet.toyPanel)), show(Rect{expected.P, {32, 32}}));
  EXPECT_TRUE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_EQ(b.str(b.msg(obj(s.page.settingsWindow), "title")), "TaVi \u2014 kestrovani");
  Size minimum = b.msg<Size>(obj(s.page.settingsWindow), "contentMinSize");
  EXPECT_EQ(minimum.W, 750);
  EXPECT_EQ(minimum.H, 600);
  EXPECT_EQ(s.page.webView, 0u);
  EXPECT_TRUE(shownWindowNamed("TaVi \u2014 kestrovani"));

  Id mainMenu = b.msg(app.platform.application(), "mainMenu");
  EXPECT_EQ(b.msg(b.msg(mainMenu, "itemAtIndex:", NSInteger{0}), "submenu"), app.platform.appMenu());
  const std::vector<std::vector<std::string>> entries = {
      {"تنظیمات / Settings", "showSettings:", ","},
      {"توقف یا ادامه / Pause or resume", "toggle:", "p"},
      {"بستن عکس و یادداشت / Close media", "closeMedia:", ""},
      {"پشتیبانی / Telegram support", "support:", ""},
      {"", "", ""},
      {"خروج از TaVi / Quit TaVi", "quit:", "q"},
  };
  for (Id menu : {app.platform.appMenu(), app.platform.statusMenu()}) {
    ASSERT_EQ(b.msg<NSInteger>(menu, "numberOfItems"), 6);
    for (NSInteger i = 0; i < 6; ++i) {
      Id entry = b.msg(menu, "itemAtIndex:", i);
      const auto& want = entries[static_cast<std::size_t>(i)];
      if (want[0].empty()) {
        EXPECT_EQ(b.msg<BOOL>(entry, "isSeparatorItem"), YES);
        continue;
      }
      EXPECT_EQ(b.str(b.msg(entry, "title")), want[0]);
      EXPECT_EQ(app.selectorName(entry), want[1]);
      EXPECT_EQ(b.str(b.msg(entry, "keyEquivalent")), want[2]);
      EXPECT_EQ(b.msg(entry, "target"), app.platform.delegateObject());
    }
  }
  // No status bar under X11.
  EXPECT_EQ(app.platform.statusItem(), nil);

  // The paused cat stays put and, once a tick found nothing to do, its timer
  // sleeps: no tick comes.
  for (int i = 0; i < 30 && s.tick.tickTimer != 0; ++i) app.spin(0.1);
  ASSERT_EQ(s.tick.tickTimer, 0u);
  int ticks = app.delegate.ticks;
  app.spin(0.5);
  EXPECT_EQ(app.delegate.ticks, ticks);
  EXPECT_EQ(show(app.platform.frame(s.pet.petPanel)), show(expected));

  // Resuming, as the hot key or the menu would, hides the settings, starts
  // a new timer in the run loop and the cat walks.
  app.delegate.hotkey();
  EXPECT_TRUE(s.run.running);
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_NE(s.tick.tickTimer, 0u);
  app.spin(1.5);
  EXPECT_GE(app.delegate.ticks - ticks, 10);
  Rect walked = app.platform.frame(s.pet.petPanel);
  EXPECT_NE(walked.P.X, expected.P.X);
  EXPECT_EQ(walked.P.Y, expected.P.Y);
  // GNUstep keeps window frames in whole points.
  EXPECT_NEAR(walked.P.X, s.pet.petPos.X, 1);
  EXPECT_TRUE(eventually(2, [&] {
    auto shown = shownWindows(cats[0].instance, 48, 48);
    return shown.size() == 1 && shown[0].x == static_cast<int>(walked.P.X);
  }));

  // Pausing stops it where it is, and the timer again; resuming once more
  // restarts it.
  app.delegate.hotkey();
  EXPECT_FALSE(s.run.running);
  Rect paused = app.platform.frame(s.pet.petPanel);
  app.spin(0.5);
  EXPECT_EQ(show(app.platform.frame(s.pet.petPanel)), show(paused));
  EXPECT_EQ(s.tick.tickTimer, 0u);
  app.delegate.hotkey();
  ticks = app.delegate.ticks;
  app.spin(0.5);
  EXPECT_GE(app.delegate.ticks - ticks, 4);
  EXPECT_NE(app.platform.frame(s.pet.petPanel).P.X, paused.P.X);
}

TEST(MacDesktop, ScreenAndPointerComeBackInScreenPoints) {
  MacPlatform platform;
  ASSERT_EQ(platform.open(), std::nullopt);
  RecordingDelegate core;
  platform.setDelegate(&core);
  std::string root = commandOutput("xwininfo -root");
  int width = std::stoi(root.substr(root.find("Width: ") + 7));
  int height = std::stoi(root.substr(root.find("Height: ") + 8));
  // No window manager reserves any of the screen here.
  std::optional<Rect> visible = platform.mainScreenVisibleFrame();
  ASSERT_TRUE(visible);
  EXPECT_EQ(show(*visible), show(Rect{{0, 0}, {double(width), double(height)}}));
  // X counts from the top, the platform from the bottom.
  for (auto [x, y] : {std::pair{100, 200}, std::pair{1, height - 1}, std::pair{width - 3, 0}}) {
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)));
    Point at = platform.mouseLocation();
    EXPECT_EQ(at.X, x);
    EXPECT_EQ(at.Y, height - y);
  }
}

// The footprint, card and broadcast windows as the core asks for them.
TEST(MacDesktop, FootprintCardAndBroadcastWindowsAreBuiltAsLaidOut) {
  MacPlatform platform;
  ASSERT_EQ(platform.open(), std::nullopt);
  RecordingDelegate core;
  platform.setDelegate(&core);
  Bridge& b = platform.bridge();

  Ref footprint = platform.makeColorPanel(Rect{{827, 3}, {7, 4}}, Color{0.25, 0.25, 0.25, 0.4});
  Id f = obj(footprint);
  EXPECT_EQ(show(platform.frame(footprint)), show(Rect{{827, 3}, {7, 4}}));
  EXPECT_EQ(b.msg<BOOL>(f, "ignoresMouseEvents"), YES);
  EXPECT_EQ(b.msg<BOOL>(f, "isOpaque"), NO);
  EXPECT_EQ(b.msg<NSInteger>(f, "level"), 2);
  Id gray = b.msg(b.msg(f, "backgroundColor"), "colorUsingColorSpaceName:", b.ns("NSCalibratedWhiteColorSpace"));
  EXPECT_NEAR(b.msg<double>(gray, "whiteComponent"), 0.25, 1e-6);
  EXPECT_NEAR(b.msg<double>(gray, "alphaComponent"), 0.4, 1e-6);
  EXPECT_FALSE(platform.isVisible(footprint));
  platform.orderFrontRegardless(footprint);
  EXPECT_TRUE(platform.isVisible(footprint));
  platform.close(footprint);
  platform.release(footprint);

  // Cards are titled windows; their web view is nil without WebKit.
  WindowAndWebView card = platform.makeCardWindow(CardOptions{"TaVi \u00b7 \u06cc\u0627\u062f\u062f\u0627\u0634\u062a",
                                                              Rect{{60, 100}, {420, 330}},
                                                              3,
                                                              "<p>x</p>",
                                                              "file:///tmp/",
                                                              {}});
  ASSERT_NE(card.Window, 0u);
  EXPECT_EQ(card.WebView, 0u);
  Id w = obj(card.Window);
  EXPECT_EQ(b.str(b.msg(w, "title")), "TaVi \u00b7 \u06cc\u0627\u062f\u062f\u0627\u0634\u062a");
  EXPECT_EQ(b.msg<NSUInteger>(w, "styleMask"), 7u);
  EXPECT_EQ(b.msg<NSInteger>(w, "level"), 2);
  EXPECT_EQ(b.msg<BOOL>(w, "isReleasedWhenClosed"), NO);
  platform.close(card.Window);
  platform.release(card.Window);

  BroadcastPanelLayout options;
  options.ContentSize = {340, 220};
  options.Background = {1.0, 0.99, 0.94, 1.0};
  options.Heading = {"\u2709 heading", {{14, 184}, {305, 24}}, 12};
  options.Title = {"A <b>title</b>", {{14, 153}, {305, 28}}, 15};
  options.TextAreaFrame = {{14, 49}, {312, 99}};
  options.TextFrame = {{0, 0}, {292, 99}};
  options.Text = "Plain text, <i>not</i> markup.";
  options.ButtonFrame = {{211, 10}, {115, 32}};
  options.ButtonTitle = "OK";
  Ref broadcast = platform.makeBroadcastPanel(options);
  ASSERT_NE(broadcast, 0u);
  Id panel = obj(broadcast);
  EXPECT_EQ(b.msg<NSInteger>(panel, "level"), 2);
  EXPECT_EQ(b.msg<BOOL>(panel, "isReleasedWhenClosed"), NO);
  Id subviews = b.msg(b.msg(panel, "contentView"), "subviews");
  ASSERT_EQ(b.msg<NSUInteger>(subviews, "count"), 4u);
  auto subview = [&](NSUInteger i) { return b.msg(subviews, "objectAtIndex:", i); };
  EXPECT_EQ(b.str(b.msg(subview(0), "stringValue")), "\u2709 heading");
  EXPECT_EQ(b.str(b.msg(subview(1), "stringValue")), "A <b>title</b>");
  EXPECT_EQ(show(b.msg<Rect>(subview(1), "frame")), show(options.Title.Frame));
  EXPECT_EQ(b.msg<NSInteger>(subview(1), "alignment"), 2);  // centred, in GNUstep's numbering
  Id text = b.msg(subview(2), "documentView");
  EXPECT_EQ(b.str(b.msg(text, "string")), options.Text);
  EXPECT_EQ(b.msg<BOOL>(text, "isEditable"), NO);
  EXPECT_EQ(b.msg<BOOL>(text, "isSelectable"), YES);
  Id button = subview(3);
  EXPECT_EQ(b.str(b.msg(button, "title")), "OK");
  EXPECT_EQ(b.msg(button, "target"), platform.delegateObject());

  // Pressing the button tells the core.
  platform.orderFrontRegardless(broadcast);
  b.msg<void>(button, "performClick:", nil);
  EXPECT_EQ(core.events, std::vector<std::string>{"closeBroadcast"});
  platform.orderOut(broadcast);
  platform.close(broadcast);
}

// A fault in a tick: GNUstep's timer would catch the exception, log it and
// fire again, with the core left half-way through the tick.
struct FaultyTick : RecordingDelegate {
  explicit FaultyTick(MacPlatform& p) : platform(p) {}
  void tick() override { send<void>(platform.application(), platform.bridge().sel("taviNoSuchMethod")); }
  MacPlatform& platform;
};

void tickIntoAFault() {
  ::alarm(60);  // a program that carried on dies of this instead
  MacPlatform platform;
  if (platform.open()) std::_Exit(3);
  FaultyTick delegate(platform);
  platform.setDelegate(&delegate);
  platform.startRepeatingTimer(0.04);
  platform.run();
  std::_Exit(4);
}

TEST(MacDesktopDeathTest, AFaultInATickEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(tickIntoAFault(), ::testing::KilledBySignal(SIGABRT), "TaVi: uncaught exception in tick:");
}

// Outside any handler, on the main thread: GNUstep's AppKit would show a
// modal alert and wait for a click. The fault runs in a program of its own,
// since this test's framework would catch the exception first.
TEST(MacDesktop, AnUncaughtExceptionEndsTheProgramInsteadOfWaitingBehindAnAlert) {
  TempDir dir;
  std::string command = std::string("timeout -s KILL 60 ") + TAVI_FAULT_PROBE + " 2>" + (dir / "stderr");
  int status = std::system(command.c_str());
  std::string err = readFile(dir / "stderr").ok() ? readFile(dir / "stderr").value() : "";
  ASSERT_TRUE(WIFEXITED(status)) << err;
  // The shell reports a signal's end as 128 + its number.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGABRT) << err;
  EXPECT_NE(err.find("TaVi: uncaught NSInvalidArgumentException: -[NSApplication taviNoSuchMethod]"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace tavi::testing
