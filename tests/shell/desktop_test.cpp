// The cat on a desktop of several monitors, and out of the way of
// full-screen windows, on the in-memory desktop's fake monitors.
#include <gtest/gtest.h>

#include <filesystem>

#include "behaviour/activity.h"
#include "behaviour/quiet.h"
#include "broadcast/broadcast_panel.h"
#include "core/config_file.h"
#include "core/monitors.h"
#include "core/tick_timer.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "settings/settings_support.h"
#include "studio/pixel_cats.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::TestApp;

Monitor monitor(std::string name, double x, double w, double h, bool primary) {
  Monitor m;
  m.Name = std::move(name);
  m.Frame = Rect{{x, 0}, {w, h}};
  m.WorkArea = Rect{{x, 0}, {w, h - 28}};  // a panel along the top
  m.Primary = primary;
  return m;
}

// Left 1024 x 768, right 1280 x 800 and primary.
const Monitor kLeft = monitor("DUMMY0", 0, 1024, 768, false);
const Monitor kRight = monitor("DUMMY1", 1024, 1280, 800, true);

Bounds boundsOf(const Rect& r) { return Bounds{r.P.X, r.P.Y, r.S.W, r.S.H}; }

struct TwoMonitors : ::testing::Test {
  TwoMonitors() { app.platform.monitorList = {kLeft, kRight}; }

  // Drops the cat with its lower-left corner at `to`.
  void dragCatTo(Point to) {
    app.platform.dragHandler = [&](Ref panel) {
      Rect f = app.platform.frame(panel);
      app.platform.setFrame(panel, Rect{to, f.S});
    };
    app.platform.pressMouse(1);
  }

  Rect catFrame() { return app.platform.frame(app.state.pet.petPanel); }

  TestApp app;
};

TEST_F(TwoMonitors, TheCatStartsOnThePrimaryMonitorsWorkArea) {
  app.start();
  EXPECT_EQ(app.state.pet.screenBounds, boundsOf(kRight.WorkArea));
  EXPECT_EQ(app.state.pet.catMonitor, monitorKey(kRight));
  Rect cat = catFrame();
  EXPECT_DOUBLE_EQ(cat.P.X, 1024 + 0.65 * 1280);
  EXPECT_DOUBLE_EQ(cat.P.Y, 0);
}

TEST_F(TwoMonitors, DroppedOnTheOtherMonitorTheCatLivesThere) {
  app.start();
  dragCatTo({500, 300});
  auto& s = app.state;
  EXPECT_EQ(s.pet.screenBounds, boundsOf(kLeft.WorkArea));
  EXPECT_EQ(s.desktopPrefs.CatMonitor, monitorKey(kLeft));
  EXPECT_DOUBLE_EQ(catFrame().P.X, 500);

  // Dropped across the border, mostly on the left monitor and partly off its
  // area: it ends flush with the left monitor's edge, not on the right one.
  dragCatTo({1000, 300});
  EXPECT_EQ(s.pet.screenBounds, boundsOf(kLeft.WorkArea));
  EXPECT_DOUBLE_EQ(catFrame().P.X, 1024 - 48);

  // Its walks stay on that monitor.
  app.platform.pressHotkey();
  for (int i = 0; i < 400; ++i) {
    app.platform.fireTimer();
    Rect f = catFrame();
    ASSERT_GE(f.P.X, 0);
    ASSERT_LE(f.P.X + f.S.W, 1024) << "frame " << i << " in " << s.activity.mode;
  }
}

TEST_F(TwoMonitors, TheMonitorItWasDroppedOnIsRememberedForTheNextStart) {
  app.start();
  dragCatTo({500, 300});
  EXPECT_EQ(loadDesktopPrefs(app.state.desktopPrefsPath).CatMonitor, monitorKey(kLeft));

  TestApp again;
  again.platform.monitorList = {kLeft, kRight};
  testing::writeText(again.root / "home/.config/TaVi/desktop.json", R"({"catMonitor":"DUMMY0 1024x768+0+0"})");
  again.start();
  EXPECT_EQ(again.state.pet.screenBounds, boundsOf(kLeft.WorkArea));
  EXPECT_DOUBLE_EQ(again.platform.frame(again.state.pet.petPanel).P.X, 0.65 * 1024);
}

TEST_F(TwoMonitors, WhenItsMonitorGoesTheCatMovesToThePrimaryAndBackWhenItReturns) {
  app.start();
  dragCatTo({200, 100});
  ASSERT_EQ(app.state.pet.screenBounds, boundsOf(kLeft.WorkArea));

  app.platform.monitorList = {kRight};
  app.platform.changeDesktop();
  EXPECT_EQ(app.state.pet.screenBounds, boundsOf(kRight.WorkArea));
  EXPECT_GE(catFrame().P.X, 1024) << "the cat is on the monitor that remains";
  EXPECT_TRUE(app.platform.isVisible(app.state.pet.petPanel));

  app.platform.monitorList = {kLeft, kRight};
  app.platform.changeDesktop();
  EXPECT_EQ(app.state.pet.screenBounds, boundsOf(kLeft.WorkArea)) << "the monitor it was dropped on is back";
  EXPECT_LE(catFrame().P.X + 48, 1024);
}

TEST_F(TwoMonitors, PropsCardsAndTheBroadcastPanelFollowTheCat) {
  app.start();
  auto& s = app.state;
  setPixelPrefs(s, json::Value{{"showTree", true}});
  app.platform.pressHotkey();
  app.platform.fireTimer();
  ASSERT_EQ(s.studio.propWindows.size(), 1u);
  EXPECT_GE(app.platform.frame(s.studio.propWindows[0]).P.X, 1024);
  showCard(s, "TaVi", "<p>hello</p>");
  Rect card = app.platform.frame(s.cards.mediaWindows.back());
  ASSERT_GE(card.P.X, 1024);
  BroadcastPanelLayout layout;
  layout.ContentSize = Size{300, 232};
  s.broadcast.broadcastPanel = app.platform.makeBroadcastPanel(layout);
  positionMacBroadcast(s);
  ASSERT_GE(app.platform.frame(s.broadcast.broadcastPanel).P.X, 1024);

  dragCatTo({300, 200});
  EXPECT_LT(app.platform.frame(s.studio.propWindows[0]).P.X, 1024);
  EXPECT_LT(app.platform.frame(s.broadcast.broadcastPanel).P.X + 300, 1024);
  Rect moved = app.platform.frame(s.cards.mediaWindows.back());
  EXPECT_DOUBLE_EQ(moved.P.X, card.P.X - 1024) << "a card keeps its place on the new monitor";
  showCard(s, "TaVi", "<p>again</p>");
  EXPECT_LT(app.platform.frame(s.cards.mediaWindows.back()).P.X, 1024) << "new cards open there too";
}

TEST_F(TwoMonitors, WithoutMonitorsTheMainScreenServes) {
  app.platform.monitorList.clear();
  app.platform.screen = Rect{{0, 0}, {1440, 900}};
  app.start();
  EXPECT_EQ(app.state.pet.screenBounds, (Bounds{0, 0, 1440, 900}));
  EXPECT_EQ(app.state.pet.catMonitor, "");
  dragCatTo({100, 100});  // nothing to move to
  EXPECT_EQ(app.state.desktopPrefs.CatMonitor, "");
}

// A full-screen window on the cat's monitor.
struct FullScreen : TwoMonitors {
  void goFullScreen(const Monitor& m) {
    app.platform.fullScreen = m.Frame;
    app.platform.changeDesktop();
  }
  void endFullScreen() {
    app.platform.fullScreen.reset();
    app.platform.changeDesktop();
  }
};

TEST_F(FullScreen, EverythingOfTheCatHidesAndComesBackAsItWas) {
  auto& s = app.state;
  auto& p = app.platform;
  app.start();
  setPixelPrefs(s, json::Value{{"showBowl", true}});
  p.pressHotkey();
  p.fireTimer(3, 0.04);
  showCard(s, "TaVi", "<p>a note</p>");
  Ref card = s.cards.mediaWindows.back();
  std::string mode = s.activity.mode;
  double clock = s.activity.clock, elapsed = s.activity.modeElapsed;
  Point pos = s.pet.petPos;
  ASSERT_TRUE(p.isVisible(s.pet.petPanel));
  ASSERT_TRUE(p.isVisible(s.studio.propWindows[0]));

  goFullScreen(kRight);
  EXPECT_TRUE(s.around.quietForFullScreen);
  EXPECT_FALSE(p.isVisible(s.pet.petPanel));
  EXPECT_FALSE(p.isVisible(s.studio.propWindows[0]));
  EXPECT_FALSE(p.isVisible(card));

  // Time passes; nothing moves, shows or plays.
  std::size_t sounds = p.callsStartingWith("play ").size();
  p.fireTimer(250, 0.04);
  showCard(s, "TaVi", "<p>while hidden</p>");
  Ref later = s.cards.mediaWindows.back();
  EXPECT_FALSE(p.isVisible(later));
  p.pressMouse(1);  // nothing: the cat is hidden, but the road must not show it
  EXPECT_FALSE(p.isVisible(s.pet.petPanel));
  EXPECT_EQ(p.callsStartingWith("play ").size(), sounds);
  EXPECT_EQ(s.activity.mode, mode);
  EXPECT_DOUBLE_EQ(s.activity.clock, clock);
  EXPECT_DOUBLE_EQ(s.activity.modeElapsed, elapsed);
  // At most the one look the hidden settings page's release needs.
  EXPECT_TRUE(!p.timerValid || s.tick.tickInterval > kFrameInterval) << "a hidden cat needs no frames";

  endFullScreen();
  EXPECT_TRUE(p.timerValid && s.tick.tickInterval == kFrameInterval);
  EXPECT_FALSE(s.around.quietForFullScreen);
  EXPECT_TRUE(p.isVisible(s.pet.petPanel));
  EXPECT_TRUE(p.isVisible(s.studio.propWindows[0]));
  EXPECT_TRUE(p.isVisible(card));
  EXPECT_TRUE(p.isVisible(later));
  EXPECT_EQ(s.activity.mode, mode);
  EXPECT_DOUBLE_EQ(s.pet.petPos.X, pos.X);
  p.fireTimer();
  EXPECT_NEAR(s.activity.clock, clock + 0.04, 1e-9) << "the hidden time is not running time";
}

// The cards held back while the cat hides come back with it, except those
// closed meanwhile (a full set of cards closes them all).
TEST_F(FullScreen, ACardClosedWhileHiddenStaysClosed) {
  auto& s = app.state;
  auto& p = app.platform;
  app.start();
  p.pressHotkey();
  goFullScreen(kRight);
  showCard(s, "TaVi", "<p>closed while hidden</p>");
  Ref closed = s.cards.mediaWindows.back();
  closeMedia(s);
  showCard(s, "TaVi", "<p>kept</p>");
  Ref kept = s.cards.mediaWindows.back();
  EXPECT_FALSE(p.isVisible(kept));
  endFullScreen();
  EXPECT_TRUE(p.isVisible(kept));
  EXPECT_FALSE(p.isVisible(closed));
}

// The yarn or the butterfly comes back with the cat only while its activity
// goes on: what the user did meanwhile decides.
TEST_F(FullScreen, TheToyComesBackOnlyWithItsActivity) {
  enum class Meanwhile { Nothing, PauseWithTheKey, PauseFromTheMenu, OpenSettings, ResumeIntoAnother };
  const char* const said[] = {"nothing", "paused with the key", "paused from the menu", "opened the settings",
                              "paused and resumed into another activity"};
  struct Case {
    const char* activity;
    Meanwhile meanwhile;
    bool toyAfter;
  };
  for (const Case& c : std::initializer_list<Case>{{"yarn", Meanwhile::Nothing, true},
                                                   {"butterfly", Meanwhile::Nothing, true},
                                                   {"yarn", Meanwhile::PauseWithTheKey, false},
                                                   {"butterfly", Meanwhile::PauseWithTheKey, false},
                                                   {"push", Meanwhile::PauseFromTheMenu, false},
                                                   {"butterfly", Meanwhile::OpenSettings, false},
                                                   {"yarn", Meanwhile::ResumeIntoAnother, false}}) {
    SCOPED_TRACE(std::string(c.activity) + ", meanwhile " + said[static_cast<int>(c.meanwhile)]);
    TestApp app;
    app.platform.monitorList = {kLeft, kRight};
    auto& s = app.state;
    auto& p = app.platform;
    app.start();
    p.pressHotkey();
    startMode(s, c.activity);
    p.fireTimer(5, 0.04);
    ASSERT_TRUE(p.isVisible(s.pet.toyPanel));
    Rect toy = p.frame(s.pet.toyPanel);

    p.fullScreen = kRight.Frame;
    p.changeDesktop();
    ASSERT_TRUE(s.around.quietForFullScreen);
    ASSERT_FALSE(p.isVisible(s.pet.toyPanel));
    switch (c.meanwhile) {
      case Meanwhile::Nothing:
        break;
      case Meanwhile::PauseWithTheKey:
        p.pressHotkey();
        break;
      case Meanwhile::PauseFromTheMenu:
        p.chooseMenu(MenuAction::Toggle);
        break;
      case Meanwhile::OpenSettings:
        p.chooseMenu(MenuAction::ShowSettings);
        break;
      case Meanwhile::ResumeIntoAnother:
        p.pressHotkey();
        p.pressHotkey();
        startMode(s, "roam");
        break;
    }
    p.fireTimer(10, 0.04);
    EXPECT_FALSE(p.isVisible(s.pet.toyPanel));

    p.fullScreen.reset();
    p.changeDesktop();
    ASSERT_FALSE(s.around.quietForFullScreen);
    EXPECT_TRUE(p.isVisible(s.pet.petPanel));
    EXPECT_EQ(p.isVisible(s.pet.toyPanel), c.toyAfter) << "as full screen ends";
    if (c.toyAfter) {
      EXPECT_DOUBLE_EQ(p.frame(s.pet.toyPanel).P.X, toy.P.X) << "where it was";
      EXPECT_DOUBLE_EQ(p.frame(s.pet.toyPanel).P.Y, toy.P.Y) << "where it was";
    }
    p.fireTimer(10, 0.04);
    EXPECT_EQ(p.isVisible(s.pet.toyPanel), c.toyAfter) << "frames later";
  }
}

TEST_F(FullScreen, OnlyTheCatsMonitorCountsAndTheSwitchTurnsItOff) {
  auto& s = app.state;
  app.start();
  goFullScreen(kLeft);
  EXPECT_FALSE(s.around.quietForFullScreen) << "a film on the other monitor";
  EXPECT_TRUE(app.platform.isVisible(s.pet.petPanel));
  goFullScreen(kRight);
  EXPECT_TRUE(s.around.quietForFullScreen);
  // The page's switch, stored in the desktop preferences, acts at once.
  testing::call(app, "desktop", R"({"prefs":{"quietInFullScreen":false}})");
  EXPECT_FALSE(s.desktopPrefs.QuietInFullScreen);
  EXPECT_FALSE(loadDesktopPrefs(s.desktopPrefsPath).QuietInFullScreen);
  EXPECT_FALSE(s.around.quietForFullScreen);
  EXPECT_TRUE(app.platform.isVisible(s.pet.petPanel));
  testing::call(app, "desktop", R"({"prefs":{"quietInFullScreen":true}})");
  EXPECT_TRUE(s.around.quietForFullScreen);
}

TEST_F(FullScreen, AFullScreenWindowAtStartHidesTheCatFromTheFirstFrame) {
  app.platform.fullScreen = kRight.Frame;
  app.start();
  EXPECT_TRUE(app.state.around.quietForFullScreen);
  EXPECT_FALSE(app.platform.isVisible(app.state.pet.petPanel));
  EXPECT_TRUE(app.platform.isVisible(app.state.page.settingsWindow)) << "the settings window is the user's";
  endFullScreen();
  EXPECT_TRUE(app.platform.isVisible(app.state.pet.petPanel));
}

}  // namespace
}  // namespace tavi

namespace tavi {
namespace {

// The first start: the page speaks the locale's language until the user
// saves; a stored language wins; nothing is written for it.
TEST(FirstStart, ThePageSpeaksTheLocalesLanguageUntilTheUserSaves) {
  struct Row {
    const char* locale;
    const char* stored;  // the settings file's language; null: no file
    const char* language;
  };
  const Row rows[] = {
      {"fa_IR.UTF-8", nullptr, "fa"},
      {"fa", nullptr, "fa"},
      {"en_US.UTF-8", nullptr, "en"},
      {"de_DE.UTF-8", nullptr, "en"},
      {"C", nullptr, "en"},
      {"fr_FR@euro", nullptr, "en"},
      {"fake_XX", nullptr, "en"},
      {"en_US.UTF-8", "fa", "fa"},
      {"fa_IR.UTF-8", "en", "en"},
      // No locale at all: the program's own default.
      {"", nullptr, "fa"},
  };
  for (const Row& r : rows) {
    TestApp app;
    app.env.locale = r.locale;
    if (r.stored) {
      Config c = materialiseDefaults();
      c.Language = r.stored;
      ASSERT_TRUE(saveConfig(app.settingsPath(), c).ok());
    }
    app.start();
    EXPECT_EQ(app.state.currentConfig.Language, r.language) << r.locale << " " << (r.stored ? r.stored : "-");
    if (!r.stored) {
      EXPECT_FALSE(std::filesystem::exists(app.settingsPath())) << r.locale << ": written only when saved";
    }
  }
}

// Until the user moves the cat, the settings window shown at start does not
// cover it: the cat goes beside the window on its monitor.
TEST(FirstStart, TheCatStaysBesideTheSettingsWindow) {
  struct Row {
    const char* what;
    Rect window;  // where the window manager put the window (content)
    Point cat;
  };
  const Row rows[] = {
      // Beside the frame: 8 points of border, 40 of title bar, a gap of 12.
      {"room on the right", {{100, 20}, {800, 600}}, {100 + 800 + 8 + 12, 0}},
      {"room on the left only", {{400, 20}, {860, 600}}, {400 - 8 - 12 - 48, 0}},
      {"as wide as the screen: over it", {{20, 20}, {1240, 500}}, {832, 20 + 500 + 40 + 12}},
      {"clear of the cat already", {{0, 300}, {600, 400}}, {832, 0}},
      {"no room anywhere: where it was", {{0, 0}, {1280, 760}}, {832, 0}},
  };
  for (const Row& r : rows) {
    TestApp app;
    app.start();
    auto& p = app.platform;
    // The window manager places the window after it is shown (the cat
    // starts at 0.65 of the width).
    app.state.pet.petPos = Point{832, 0};
    p.setFrame(p.settingsWindow, r.window);
    p.changeDesktop();
    EXPECT_DOUBLE_EQ(app.state.pet.petPos.X, r.cat.X) << r.what;
    EXPECT_DOUBLE_EQ(app.state.pet.petPos.Y, r.cat.Y) << r.what;
  }

  // Put somewhere by the user, the cat stays there.
  TestApp app;
  app.start();
  auto& p = app.platform;
  p.dragHandler = [&](Ref panel) { p.setFrame(panel, Rect{{300, 300}, p.frame(panel).S}); };
  p.pressMouse(1);
  p.setFrame(p.settingsWindow, Rect{{100, 20}, {800, 600}});
  p.changeDesktop();
  EXPECT_DOUBLE_EQ(p.frame(app.state.pet.petPanel).P.X, 300);
}

}  // namespace
}  // namespace tavi
