/*
 * Checks what start() leaves behind: resolved resource and settings paths, the default or stored
 * configuration, the paused state with the settings window shown and key, where the cat and toy
 * panels sit, and the order of platform calls. It also covers start-ups that stop early, missing
 * resources and the notes file.
 */
#include <gtest/gtest.h>

#include "core/config_file.h"
#include "shell/menus.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::TestApp;

TEST(StartUp, EndsPausedWithTheSettingsShown) {
  TestApp app;
  ASSERT_EQ(app.start(), StartResult::Started);
  AppState& s = app.state;
  auto& p = app.platform;

  EXPECT_EQ(s.resourcesDir, app.root / "share/tavi");
  EXPECT_EQ(s.settingsPath, app.settingsPath());
  EXPECT_EQ(s.currentConfig, materialiseDefaults());
  EXPECT_FALSE(s.run.running);
  EXPECT_TRUE(s.run.pausedForSettings);
  EXPECT_EQ(s.activity.mode, "idle");
  EXPECT_EQ(s.pet.screenBounds, (Bounds{0, 0, 1280, 800}));
  // Its place at 0.65 of the width, (832, 0), is under the settings window
  // (1100 wide from the left edge): it sits beside the window's frame.
  EXPECT_EQ(s.pet.petPos.X, 1100 + 8 + 12);
  EXPECT_EQ(s.pet.petPos.Y, 0);
  EXPECT_EQ(s.pet.shownFrame, 4);

  // The cat: 48 points, sprite 4, in front.
  const auto& pet = p.object(s.pet.petPanel);
  EXPECT_EQ(describe(pet.frame), "1120,0,48,48");
  EXPECT_TRUE(pet.visible);
  EXPECT_EQ(p.object(s.pet.petView).viewKind, ViewKind::CatView);
  EXPECT_EQ(p.object(s.pet.petView).image, s.pet.catImages[4]);
  EXPECT_EQ(p.object(s.pet.catImages[4]).path, s.resourcesDir + "/assets/cat4.png");
  // The toy: 32 points, made but hidden.
  EXPECT_EQ(describe(p.object(s.pet.toyPanel).frame), "832,0,32,32");
  EXPECT_FALSE(p.object(s.pet.toyPanel).visible);

  // The settings window: shown, key, with the page from the resources.
  const auto& win = p.object(s.page.settingsWindow);
  EXPECT_TRUE(win.visible);
  EXPECT_TRUE(win.key);
  EXPECT_EQ(win.title, "TaVi \u2014 kestrovani");
  EXPECT_EQ(win.settings.PagePath, s.resourcesDir + "/index.html");
  EXPECT_EQ(win.settings.HandlerName, "tavi");
  // Only the minimum content size is checked, through describe on a rectangle at the origin.
  EXPECT_EQ(describe(Rect{{0, 0}, win.settings.MinSize}), "0,0,750,600");

  EXPECT_EQ(p.statusTitle, "TaVi \u23F8");
  EXPECT_EQ(p.timerInterval, 0.04);
  EXPECT_TRUE(p.timerValid);
  EXPECT_NE(s.shell.hotkeyRef, 0u);
  EXPECT_EQ(s.tick.lastTick, p.time);

  // The order of the steps that the desktop sees.
  std::vector<std::string> order;
  for (const auto& c : p.calls) {
    for (const char* step : {"open", "makePanel", "buildMenus", "createSettingsWindow", "installHotkey",
                             "startRepeatingTimer", "makeKeyAndOrderFront", "activate"}) {
      // A call counts as a step only when its text is exactly the step name or the name followed
      // by a space. Arguments are ignored, and longer names that share a prefix are not matched.
      if (c.rfind(step, 0) == 0 && (c.size() == std::strlen(step) || c[std::strlen(step)] == ' '))
        order.push_back(step);
    }
  }
  // makePanel is expected twice, both times before the menus are built.
  EXPECT_EQ(order,
            (std::vector<std::string>{"open", "makePanel", "makePanel", "buildMenus", "createSettingsWindow",
                                      "installHotkey", "startRepeatingTimer", "makeKeyAndOrderFront", "activate"}));
  // The pet is drawn before the window is shown.
  auto first = [&](const std::string& prefix) {
    // Returns calls.size() when no call has the prefix, so a missing setImage counts as coming
    // last and the EXPECT_LT below fails.
    for (std::size_t i = 0; i < p.calls.size(); ++i) {
      if (p.calls[i].rfind(prefix, 0) == 0) return i;
    }
    return p.calls.size();
  };
  EXPECT_LT(first("setImage " + std::to_string(s.pet.petView)), first("makeKeyAndOrderFront"));
}

TEST(StartUp, UsesTheStoredSettingsAndScreen) {
  TestApp app;
  Config c = materialiseDefaults();
  c.Size = 64;
  ASSERT_TRUE(saveConfig(app.settingsPath(), c).ok());
  app.platform.screen = Rect{{100, 40}, {1000, 700}};
  app.start();
  EXPECT_EQ(app.state.currentConfig.Size, 64);
  // With a stored settings file the cat keeps its usual spot. X = 100 + 0.65 * 1000 = 750 and Y =
  // 40 at the screen's top, sized 64.
  EXPECT_EQ(describe(app.platform.object(app.state.pet.petPanel).frame), "750,40,64,64");
}

TEST(StartUp, WithoutAScreenUsesTheFallbackArea) {
  TestApp app;
  app.platform.screen.reset();
  app.start();
  // Without a screen, the 1280 x 800 fallback gives the same 832 spot and the same move to 1120
  // beside the window as the default start.
  EXPECT_EQ(app.state.pet.screenBounds, (Bounds{0, 0, 1280, 800}));
  EXPECT_EQ(app.state.pet.petPos.X, 1120) << "beside the settings window";
}

TEST(StartUp, MovesTheCatBesideTheSettingsWindowOnTheFirstStartOnly) {
  // The settings window (0,0 1100x820 here) covers the cat's usual spot.
  TestApp later;
  ASSERT_TRUE(saveConfig(later.settingsPath(), materialiseDefaults()).ok());
  later.platform.screen.reset();
  later.start();
  EXPECT_EQ(later.state.pet.petPos.X, 832) << "where its owner knows to find it";
  // clearOfSettings stays false when a settings file already exists, and a desktop change after
  // the window moves still leaves the cat at 832.
  EXPECT_FALSE(later.state.shell.clearOfSettings);
  // Nor does the window push it aside once it is shown.
  later.platform.object(later.state.page.settingsWindow).frame.P.X = 10;
  later.delegate.desktopChanged();
  EXPECT_EQ(later.state.pet.petPos.X, 832);
}

TEST(StartUp, StopsQuietlyWithoutADesktopOrAPath) {
  TestApp noDesktop;
  noDesktop.platform.openError = "cannot open display";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(noDesktop.start(), StartResult::Stopped);
  // A failed open prints its error with a newline and stops before any other platform call; a
  // missing executable path stops silently after the open.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cannot open display\n");
  EXPECT_EQ(noDesktop.platform.calls, std::vector<std::string>{"open"});

  TestApp noPath;
  noPath.env.executable.reset();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(noPath.start(), StartResult::Stopped);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(noPath.platform.calls, std::vector<std::string>{"open"});
}

TEST(StartUp, MissingFilesLeaveEmptySlots) {
  TestApp app;
  app.platform.loadEverything = false;
  // Resources somewhere empty: no sprites, no notes, no page.
  app.env.executable = app.root / "elsewhere/bin/tavi";
  ASSERT_EQ(app.start(), StartResult::Started);
  // With loading off, every sprite slot holds 0, yet shownFrame is still 4.
  for (Ref image : app.state.pet.catImages) EXPECT_EQ(image, 0u);
  EXPECT_TRUE(app.state.notesList.empty());
  EXPECT_EQ(app.state.pet.shownFrame, 4);
}

TEST(StartUp, ReadsTheNotes) {
  TestApp app;
  app.env.executable = app.root / "other/bin/tavi";
  // The notes file is looked up under share/tavi/assets, two levels up from the executable, and
  // its JSON escape gives a real newline in the second note.
  testing::writeText(app.root / "other/share/tavi/assets/notes.json", R"(["one","two\nlines"])");
  app.start();
  EXPECT_EQ(app.state.notesList, (std::vector<std::string>{"one", "two\nlines"}));

  TestApp bad;
  bad.env.executable = bad.root / "other/bin/tavi";
  // A JSON object instead of an array yields no notes rather than a stopped start.
  testing::writeText(bad.root / "other/share/tavi/assets/notes.json", R"({"not":"a list"})");
  bad.start();
  EXPECT_TRUE(bad.state.notesList.empty());
}

}  // namespace
}  // namespace tavi
