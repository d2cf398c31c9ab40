#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "core/json.h"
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
  ASSERT_TRUE(s.run.running);
  int activations = app.platform.activations;
  std::size_t scripts = app.platform.settingsScripts().size();
  app.platform.chooseMenu(MenuAction::ShowSettings);
  app.platform.pressMouse(2);
  EXPECT_FALSE(s.run.running);
  EXPECT_EQ(s.activity.mode, "idle");
  EXPECT_TRUE(s.run.pausedForSettings);
  EXPECT_TRUE(app.platform.isVisible(s.page.settingsWindow));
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
  EXPECT_FALSE(app.platform.clickClose(s.page.settingsWindow));
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_FALSE(s.run.pausedForSettings);
  EXPECT_FALSE(s.run.running);
  EXPECT_EQ(app.platform.settingsScripts().size(), scripts + 1);
  EXPECT_TRUE(windowShouldClose(s, s.pet.petPanel)) << "any other window may close";
}

// A page hidden for a minute with nothing unsaved is released; one with
// unsaved edits never is; showing the window brings the page back on the
// tab the user left, and it gets the state anew.
TEST(SettingsWindow, AHiddenCleanPageIsReleasedAndComesBackOnItsTab) {
  TestApp app;
  auto& p = app.platform;
  auto& s = app.state;
  app.startRunning();  // resumed: the settings window hidden
  Ref view = s.page.webView;
  p.postString(R"({"command":"pageState","unsaved":true,"tab":"studio"})");
  p.fireTimer(static_cast<int>((kSettingsReleaseDelay + kPageHandOffWait) / 0.04) + 100, 0.04);
  EXPECT_TRUE(p.object(view).pageLoaded) << "unsaved edits keep the page";

  p.postString(R"({"command":"pageState","unsaved":false,"tab":"studio"})");
  p.fireTimer(0.04);
  EXPECT_FALSE(p.object(view).pageLoaded) << "clean and hidden long enough";
  std::size_t scripts = p.settingsScripts().size();
  p.pressHotkey();  // pauses: a state change, but there is no page to tell
  EXPECT_EQ(p.settingsScripts().size(), scripts);

  p.chooseMenu(MenuAction::ShowSettings);
  EXPECT_TRUE(p.object(view).pageLoaded);
  EXPECT_EQ(p.object(view).pageURL, s.resourcesDir + "/index.html#tab=studio");
  EXPECT_EQ(s.page.webView, view) << "the page's reference stays";
  p.postString(R"({"command":"ready"})");
  ASSERT_GT(p.settingsScripts().size(), scripts);
  EXPECT_EQ(p.settingsScripts().back().rfind("window.nativeState && window.nativeState(", 0), 0u);

  // A tab name that is not plain is not put into the address.
  p.clickClose(s.page.settingsWindow);
  p.postString(R"({"command":"pageState","unsaved":false,"tab":"x\"><script>"})");
  p.fireTimer(kSettingsReleaseDelay + 1);
  p.fireTimer(kPageHandOffWait + 0.1);  // asked for its state; a clean page that does not answer goes
  p.fireTimer(0.04);
  ASSERT_FALSE(p.object(view).pageLoaded);
  p.chooseMenu(MenuAction::ShowSettings);
  EXPECT_EQ(p.object(view).pageURL, s.resourcesDir + "/index.html");
}

constexpr const char* kHandOffAsk = "window.pageHandOff&&window.pageHandOff()";

// The hidden page is asked for its state before it goes; with the answer it
// goes even with unsaved edits, and the next page gets the state back once,
// after the studio's stored work.
TEST(SettingsWindow, TheReleasedPageHandsItsStateToTheNextOne) {
  TestApp app;
  auto& p = app.platform;
  auto& s = app.state;
  app.startRunning();
  Ref view = s.page.webView;
  p.postString(R"({"command":"pageState","unsaved":true,"tab":"studio"})");
  p.fireTimer(kSettingsReleaseDelay - 1);
  EXPECT_TRUE(p.object(view).pageLoaded);
  EXPECT_NE(p.settingsScripts().back(), kHandOffAsk) << "not before the delay";
  p.fireTimer(1.5);
  ASSERT_EQ(p.settingsScripts().back(), kHandOffAsk);
  EXPECT_TRUE(p.object(view).pageLoaded) << "kept until it answers";

  // The state is the page's own text, passed on as it came (quotes, a
  // line break, non-ASCII and a large studio included).
  std::string state =
      "{\"tab\":\"studio\",\"note\":\"a \\\"b\\\"\\nگ\",\"big\":\"" + std::string(3'000'000, 'x') + "\"}";
  json::Writer message;
  message.beginObject().key("command").string("pageSnapshot").key("state").string(state).endObject();
  p.postString(message.text());
  EXPECT_FALSE(p.object(view).pageLoaded) << "released with its edits handed over";

  p.chooseMenu(MenuAction::ShowSettings);
  ASSERT_TRUE(p.object(view).pageLoaded);
  EXPECT_EQ(p.object(view).pageURL, s.resourcesDir + "/index.html#tab=studio");
  p.postString(R"({"command":"ready"})");
  p.postString(R"({"command":"pixelReady"})");
  const auto& scripts = p.settingsScripts();
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_EQ(scripts[scripts.size() - 2].rfind("window.pixelReceive&&window.pixelReceive(", 0), 0u);
  json::Writer literal;
  literal.string(state);
  EXPECT_EQ(scripts.back(), "window.pageRestore&&window.pageRestore(" + literal.text() + ")");

  // Handed back once: a page loaded again without a new hand-over starts
  // from the stored work alone.
  p.postString(R"({"command":"pixelReady"})");
  EXPECT_EQ(p.settingsScripts().back().rfind("window.pixelReceive&&window.pixelReceive(", 0), 0u);
}

TEST(SettingsWindow, AnUnansweredOrLateHandOffKeepsWhatOnlyThePageHolds) {
  TestApp app;
  auto& p = app.platform;
  auto& s = app.state;
  app.startRunning();
  Ref view = s.page.webView;
  p.postString(R"({"command":"pageState","unsaved":true,"tab":"home"})");
  p.fireTimer(kSettingsReleaseDelay + 0.1);
  ASSERT_EQ(p.settingsScripts().back(), kHandOffAsk);
  p.fireTimer(200, 0.04);
  EXPECT_TRUE(p.object(view).pageLoaded) << "no answer: its unsaved edits exist only in the page";

  // The user came back before the answer: the page stays and the late
  // state is not kept for a later page.
  p.chooseMenu(MenuAction::ShowSettings);
  p.postString(R"({"command":"pageSnapshot","state":"{"tab":"home"}"})");
  EXPECT_TRUE(p.object(view).pageLoaded);
  p.clickClose(s.page.settingsWindow);
  p.postString(R"({"command":"pageState","unsaved":false,"tab":"home"})");
  p.fireTimer(kSettingsReleaseDelay + 0.1);
  p.fireTimer(kPageHandOffWait + 0.1);
  ASSERT_FALSE(p.object(view).pageLoaded);
  p.chooseMenu(MenuAction::ShowSettings);
  p.postString(R"({"command":"pixelReady"})");
  EXPECT_EQ(p.settingsScripts().back().rfind("window.pixelReceive&&window.pixelReceive(", 0), 0u);

  // A hand-over nobody asked for is ignored too.
  p.clickClose(s.page.settingsWindow);
  p.postString(R"({"command":"pageSnapshot","state":"{}"})");
  EXPECT_TRUE(p.object(view).pageLoaded);
}

// The page's process ended unasked (killed): shown or hidden, the program
// goes on, and the next showing loads the page again on its tab.
TEST(SettingsWindow, APageLostUnaskedComesBackOnTheNextShowing) {
  for (bool shown : {true, false}) {
    TestApp app;
    auto& p = app.platform;
    auto& s = app.state;
    app.start();
    Ref view = s.page.webView;
    p.postString(R"({"command":"pageState","unsaved":true,"tab":"studio"})");
    if (!shown) p.clickClose(s.page.settingsWindow);
    p.losePage();
    EXPECT_FALSE(p.isVisible(s.page.settingsWindow)) << shown;
    EXPECT_FALSE(s.run.pausedForSettings) << shown;
    // Nothing is left to release or to ask.
    std::size_t scripts = p.settingsScripts().size();
    p.fireTimer(kSettingsReleaseDelay + kPageHandOffWait + 1);
    EXPECT_EQ(p.settingsScripts().size(), scripts) << shown;
    EXPECT_EQ(p.callsStartingWith("unloadSettingsPage").size(), 0u) << shown;

    p.pressMouse(2);
    EXPECT_TRUE(p.isVisible(s.page.settingsWindow)) << shown;
    ASSERT_TRUE(p.object(view).pageLoaded) << shown;
    EXPECT_EQ(p.object(view).pageURL, s.resourcesDir + "/index.html#tab=studio") << shown;
  }
}

// Page messages are parsed with a bounded number of values: a text of many
// tiny values is dropped rather than built into a tree. Only the hand-over
// may be larger than the other messages.
TEST(SettingsWindow, PageMessagesAreReadWithBoundedMemory) {
  TestApp app;
  auto& p = app.platform;
  auto& s = app.state;
  app.start();
  auto pageState = [](const std::string& extra) {
    return R"({"command":"pageState","unsaved":true,"tab":"home")" + extra + "}";
  };
  std::string many = ",\"x\":[";
  for (int i = 0; i < 400'000; ++i) many += i ? ",0" : "0";
  many += "]";
  ASSERT_LT(many.size(), 2'000'000u);
  p.postString(pageState(many));
  EXPECT_FALSE(s.page.pageUnsaved) << "400,000 values: refused";
  p.postString(pageState(",\"x\":[0,0,0]"));
  EXPECT_TRUE(s.page.pageUnsaved);

  // The hand-over's allowance is not a way around the others' limit.
  p.postString(R"({"command":"pageState","unsaved":false,"tab":"home"})");
  std::string big(3'000'000, 'x');
  p.postString(R"({"command":"pageSnapshot","state":")" + big + R"(","command":"pageState","unsaved":true})");
  EXPECT_FALSE(s.page.pageUnsaved);
}

// A hidden page hears of the state only when it changed, the running
// activity aside; a shown one always.
TEST(SettingsWindow, AHiddenPageGetsOnlyChangedState) {
  TestApp app;
  auto& p = app.platform;
  auto& s = app.state;
  app.start();
  std::size_t shown = p.settingsScripts().size();
  syncUI(s);
  syncUI(s);
  EXPECT_EQ(p.settingsScripts().size(), shown + 2);
  p.clickClose(s.page.settingsWindow);
  std::size_t hidden = p.settingsScripts().size();
  syncUI(s);
  syncUI(s);
  EXPECT_EQ(p.settingsScripts().size(), hidden);
  s.activity.mode = "roam";
  syncUI(s);
  EXPECT_EQ(p.settingsScripts().size(), hidden) << "the activity waits for the next showing";
  s.run.running = true;
  syncUI(s);
  ASSERT_EQ(p.settingsScripts().size(), hidden + 1);
  EXPECT_NE(p.settingsScripts().back().find(R"("mode":"roam")"), std::string::npos);
  s.currentConfig.Size = 64;
  syncUI(s);
  EXPECT_EQ(p.settingsScripts().size(), hidden + 2);
  // Shown again: the state of the moment, activity and all.
  s.activity.mode = "idle";
  p.chooseMenu(MenuAction::ShowSettings);
  EXPECT_NE(p.settingsScripts().back().find(R"("mode":"idle")"), std::string::npos);
}

}  // namespace
}  // namespace tavi
