#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "pet/pet.h"
#include "settings/settings_window.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::TestApp;

TEST(SettingsWindow, NavigationLoadsOnlyLocalPagesAndHandsTheSupportHostToTheBrowser) {
  struct Row {
    const char* scheme;
    const char* host;
    NavigationPolicy policy;
    bool opensSupport;
  };
  const std::vector<Row> rows = {
      {"file", "", NavigationPolicy::Allow, false},
      {"about", "", NavigationPolicy::Allow, false},  // about:blank in an inline frame
      {"https", "t.me", NavigationPolicy::Cancel, true},
      {"http", "t.me", NavigationPolicy::Cancel, false},
      {"https", "T.ME", NavigationPolicy::Cancel, false},
      {"https", "t.me.example.com", NavigationPolicy::Cancel, false},
      {"https", "example.com", NavigationPolicy::Cancel, false},
      {"https", "", NavigationPolicy::Cancel, false},
      {"FILE", "", NavigationPolicy::Cancel, false},
      {"data", "", NavigationPolicy::Cancel, false},
      {"javascript", "", NavigationPolicy::Cancel, false},
      {"", "", NavigationPolicy::Cancel, false},
  };
  for (const Row& row : rows) {
    TestApp app;
    app.start();
    std::string url = std::string(row.scheme) + "://" + row.host + "/some/path?q=1";
    EXPECT_EQ(app.platform.navigate(row.scheme, row.host, url), row.policy) << url;
    std::vector<std::string> opened;
    if (row.opensSupport) opened.push_back("https://t.me/tavi_support_test");
    EXPECT_EQ(app.platform.openedURLs, opened) << "the fixed link, never the clicked one: " << url;
  }
}

TEST(SettingsWindow, SupportHostIsTakenFromTheLink) {
  EXPECT_EQ(urlHost("https://t.me/chat"), "t.me");
  EXPECT_EQ(urlHost("https://user:pw@t.me:8443/chat?x#y"), "t.me");
  EXPECT_EQ(urlHost("https://t.me"), "t.me");
  EXPECT_EQ(urlHost("mailto:someone@t.me"), "");
  EXPECT_EQ(urlHost(""), "");
  NavigationRequest https{"https", "", ""};
  EXPECT_FALSE(navigationPolicy(https, "").openSupport) << "no support link configured, nothing opens";
}

TEST(SettingsWindow, ShowingAgainPausesAgainAndResendsTheState) {
  TestApp app;
  app.startRunning();
  auto& s = app.state;
  ASSERT_TRUE(s.running);
  int activations = app.platform.activations;
  std::size_t scripts = app.platform.settingsScripts().size();
  app.platform.chooseMenu(MenuAction::ShowSettings);
  app.platform.pressMouse(2);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.mode, "idle");
  EXPECT_TRUE(s.pausedForSettings);
  EXPECT_TRUE(app.platform.isVisible(s.settingsWindow));
  EXPECT_EQ(app.platform.activations, activations + 2);
  EXPECT_EQ(app.platform.liveObjects(HeadlessPlatform::Kind::SettingsWindow), 1u);
  // Each showing pushes the state twice: once from pause, once at the end.
  EXPECT_EQ(app.platform.settingsScripts().size(), scripts + 4);
  EXPECT_EQ(app.platform.settingsScripts().back(), "window.nativeState && window.nativeState(" + stateJSON(s) + ")");
}

TEST(SettingsWindow, CloseButtonHidesOnlyTheSettingsWindow) {
  TestApp app;
  app.start();
  auto& s = app.state;
  std::size_t scripts = app.platform.settingsScripts().size();
  EXPECT_FALSE(app.platform.clickClose(s.settingsWindow));
  EXPECT_FALSE(app.platform.isVisible(s.settingsWindow));
  EXPECT_FALSE(s.pausedForSettings);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(app.platform.settingsScripts().size(), scripts + 1);
  EXPECT_TRUE(windowShouldClose(s, s.petPanel)) << "any other window may close";
}

}  // namespace
}  // namespace tavi
