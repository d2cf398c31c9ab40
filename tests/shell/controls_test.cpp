/*
 * Drives a headless TestApp through the user's inputs (hotkey, menu choices, mouse presses, the
 * close button and timer firings) and checks the resulting AppState and what the in-memory
 * platform recorded: visibility, status title, calls and timer state. Each test builds its own
 * TestApp and starts it before acting. After start() the pet is paused with the settings shown, so
 * most tests press the hotkey first to resume.
 */
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "pet/pet.h"
#include "settings/settings_window.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::TestApp;

TEST(Controls, MenusCarryTheSixEntries) {
  TestApp app;
  app.start();
  const auto& entries = app.platform.menuEntries;
  // Index 4 is a separator, so the Quit entry sits last at index 5.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].Title, "تنظیمات / Settings");
  EXPECT_EQ(entries[0].Key, ",");
  EXPECT_EQ(entries[1].Action, MenuAction::Toggle);
  EXPECT_EQ(entries[1].Key, "p");
  EXPECT_TRUE(entries[4].Separator);
  EXPECT_EQ(entries[5].Title, "خروج از TaVi / Quit TaVi");
  EXPECT_EQ(entries[5].Key, "q");
}

TEST(Controls, StatePushListsItsMembersInOrder) {
  TestApp app;
  app.start();
  const auto& scripts = app.platform.settingsScripts();
  ASSERT_FALSE(scripts.empty());
  // Compared as one whole string, so key order, every default value and the idle mode all matter;
  // the hotkey flag reports whether the platform offered the hotkey.
  EXPECT_EQ(scripts.back(),
            "window.nativeState && window.nativeState({\"active\":false,\"config\":{\"language\":\"fa\","
            "\"sound\":true,\"volume\":55,\"size\":48,\"mischief\":\"playful\",\"min\":10,\"max\":25,\"follow\":8,"
            "\"enabled\":{\"box\":true,\"butterfly\":true,\"footprints\":true,\"groom\":true,\"mouse\":true,"
            "\"notes\":true,\"peek\":true,\"pet\":true,\"photos\":true,\"pounce\":true,\"push\":true,\"roam\":true,"
            "\"roll\":true,\"sleep\":true,\"stretch\":true,\"tail\":true,\"yarn\":true}},\"hotkey\":true,"
            "\"mode\":\"idle\"})");
  app.platform.hotkeyAvailable = false;
  TestApp noKey;
  // Set before start() so the state pushed during start-up already reports the missing hotkey.
  noKey.platform.hotkeyAvailable = false;
  noKey.start();
  EXPECT_NE(noKey.platform.settingsScripts().back().find("\"hotkey\":false"), std::string::npos);
}

TEST(Controls, ToggleResumesAndHidesTheSettings) {
  TestApp app;
  app.start();
  auto& s = app.state;
  // Start leaves the pet paused for the settings; the hotkey resumes it and hides the window. The
  // status title shows a play sign while running and a pause sign once toggled off.
  app.platform.pressHotkey();
  EXPECT_TRUE(s.run.running);
  EXPECT_FALSE(s.run.pausedForSettings);
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_EQ(app.platform.statusTitle, "TaVi \u25B6");
  app.platform.chooseMenu(MenuAction::Toggle);
  EXPECT_FALSE(s.run.running);
  EXPECT_EQ(s.activity.mode, "idle");
  EXPECT_EQ(app.platform.statusTitle, "TaVi \u23F8");
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow)) << "pausing does not show the settings";
}

TEST(Controls, CloseButtonHidesTheSettingsAndKeepsThePetPaused) {
  TestApp app;
  app.start();
  auto& s = app.state;
  // The close is refused (false) and the window only hidden, so the same window object is kept for
  // reopening, as the live-object count of one confirms.
  EXPECT_FALSE(app.platform.clickClose(s.page.settingsWindow));
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_FALSE(app.platform.object(s.page.settingsWindow).closed);
  EXPECT_FALSE(s.run.pausedForSettings);
  EXPECT_FALSE(s.run.running);
  // Reopening (a second launch, the dock) shows it again and pauses.
  app.platform.reopen();
  EXPECT_TRUE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_TRUE(s.run.pausedForSettings);
  EXPECT_EQ(app.platform.liveObjects(HeadlessPlatform::Kind::SettingsWindow), 1u);
}

TEST(Controls, QuitStopsTheTimerAndTerminates) {
  TestApp app;
  app.start();
  app.platform.pressHotkey();
  app.platform.chooseMenu(MenuAction::Quit);
  EXPECT_FALSE(app.state.run.running);
  EXPECT_FALSE(app.platform.timerValid);
  EXPECT_TRUE(app.platform.terminated);
}

TEST(Controls, SupportOpensTheFixedLink) {
  TestApp app;
  app.start();
  app.platform.chooseMenu(MenuAction::Support);
  EXPECT_EQ(app.platform.openedURLs, std::vector<std::string>{"https://t.me/tavi_support_test"});
}

// The drag handler runs inside pressMouse(1), while dragging is set and the dragged panel shows
// the cat view's image. Dropped at (1270, -30) on the 1280 x 800 screen, the cat is pulled back
// inside at X = 1280 - 48 = 1232, Y = 0, showing sprite 4 again.
TEST(Pet, DragPicksUpAndDropsOnScreen) {
  TestApp app;
  app.start();
  auto& s = app.state;
  auto& p = app.platform;
  bool draggingDuring = false;
  p.dragHandler = [&](Ref panel) {
    draggingDuring = s.shell.dragging;
    EXPECT_EQ(p.object(p.object(panel).view).image, p.object(s.pet.petView).image);
    p.object(panel).frame.P = Point{1270, -30};  // dropped partly off screen
  };
  p.pressMouse(1);
  EXPECT_TRUE(draggingDuring);
  EXPECT_FALSE(s.shell.dragging);
  EXPECT_EQ(s.pet.petPos.X, 1232);
  EXPECT_EQ(s.pet.petPos.Y, 0);
  EXPECT_EQ(describe(p.object(s.pet.petPanel).frame), "1232,0,48,48");
  EXPECT_EQ(p.object(s.pet.petView).image, s.pet.catImages[4]);
  // The pick-up picture was loaded for the drag and released after it.
  auto loads = p.callsStartingWith("loadImage " + s.resourcesDir + "/assets/pixel-pickup.png");
  EXPECT_EQ(loads.size(), 1u);
}

TEST(Pet, DoubleClickOpensSettingsAndRightClickTheMenu) {
  TestApp app;
  app.start();
  app.platform.pressHotkey();
  app.platform.pressMouse(2);
  EXPECT_FALSE(app.state.run.running);
  EXPECT_TRUE(app.platform.isVisible(app.state.page.settingsWindow));
  app.platform.rightClick();
  EXPECT_EQ(app.platform.statusMenuPopUps, 1);
}

TEST(Pet, DrawCatIgnoresBadSpritesAndSetsTheImageOnce) {
  TestApp app;
  app.start();
  auto& p = app.platform;
  auto& s = app.state;
  p.calls.clear();
  // Sprite indices outside the loaded set, here 20 and -1, are ignored without any platform call.
  drawCat(s, 20);
  drawCat(s, -1);
  EXPECT_TRUE(p.calls.empty());
  drawCat(s, 7);
  // Drawing the same sprite again sets the frame but skips setImage because shownFrame still
  // matches; resetting shownFrame to -1 forces the image to be set anew.
  drawCat(s, 7);
  EXPECT_EQ(p.callsStartingWith("setImage").size(), 1u);
  EXPECT_EQ(p.callsStartingWith("setFrame").size(), 2u);
  s.pet.shownFrame = -1;
  drawCat(s, 7);
  EXPECT_EQ(p.callsStartingWith("setImage").size(), 2u);
}

// While paused nothing on screen changes, so no timer fires: the tick's
// timer stops once the pause has settled (and the hidden page, if any, has
// been released), and resuming starts it again without a long first step.
TEST(Controls, NoTimerRunsWhilePausedAndResumeRestartsIt) {
  TestApp app;
  auto& p = app.platform;
  auto& s = app.state;
  app.startRunning();
  p.fireTimer(5, 0.04);
  ASSERT_TRUE(p.timerValid);
  ASSERT_EQ(p.timerInterval, 0.04);

  p.pressHotkey();  // pauses; the settings window has been hidden since the resume
  // After the pause the timer stays alive with longer waits, at least kSettingsReleaseDelay - 1
  // and then kPageHandOffWait - 0.1 seconds, before the third fire unloads the page and stops it.
  p.fireTimer(0.04);
  ASSERT_TRUE(p.timerValid) << "two looks left: asking the hidden page for its state, then its release";
  EXPECT_GE(p.timerInterval, kSettingsReleaseDelay - 1);
  p.fireTimer();
  ASSERT_TRUE(p.timerValid);
  EXPECT_GE(p.timerInterval, kPageHandOffWait - 0.1);
  p.fireTimer();
  EXPECT_FALSE(p.object(s.page.webView).pageLoaded);
  EXPECT_FALSE(p.timerValid) << "nothing is left to do while paused";

  // Asleep, the program is still fully awake to what ends the pause.
  p.time += 3600;
  // An hour passes while the timer is stopped. Resuming restarts it at 0.04 s, and the first tick
  // moves the activity clock by 0.04 rather than 3600, so the paused hour never reaches the clock.
  double clock = s.activity.clock;
  p.pressHotkey();
  EXPECT_TRUE(s.run.running);
  EXPECT_TRUE(p.timerValid);
  EXPECT_EQ(p.timerInterval, 0.04);
  p.fireTimer(0.04);
  EXPECT_NEAR(s.activity.clock, clock + 0.04, 1e-9) << "the first tick after the pause sees an ordinary interval";

  // Paused with the settings open (nothing to release): asleep after one tick.
  p.chooseMenu(MenuAction::ShowSettings);
  // Showing the settings pauses with the page visible, so nothing waits to be released and one
  // tick suffices before the timer stops; toggling resumes and restarts it.
  p.fireTimer(0.04);
  EXPECT_FALSE(p.timerValid);
  EXPECT_TRUE(p.object(s.page.webView).pageLoaded) << "the page loads again when shown";
  p.chooseMenu(MenuAction::Toggle);
  EXPECT_TRUE(p.timerValid);
}

}  // namespace
}  // namespace tavi
