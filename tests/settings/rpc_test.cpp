/*
 * Drives the page's RPC calls against a TestApp. Each call posts a message with an id and reads
 * back the script that resolves it, alongside the state pushes the platform records. Config, save,
 * play, pause, quit, cards, support, controls and broadcast_claim go through the app resource with
 * an action field. Updates, studio, broadcast and broadcastCurrent are resources of their own.
 * Save turns the page's numeric volume and mischief into stored levels before validating and
 * writing, and any failure leaves both the configuration and the settings folder untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "broadcast/broadcast_manager.h"
#include "controls/controls.h"
#include "core/config_file.h"
#include "core/files.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "settings/apple_model.h"
#include "settings/rpc.h"
#include "settings/settings_support.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

using testing::appCall;
using testing::call;
using testing::parsed;
using testing::TestApp;
namespace fs = std::filesystem;

// All seventeen activities switched on, as the config answer reports them for the default
// settings.
const std::string kAllActivities =
    R"({"box":true,"butterfly":true,"footprints":true,"groom":true,"mouse":true,"notes":true,"peek":true,)"
    R"("pet":true,"photos":true,"pounce":true,"push":true,"roam":true,"roll":true,"sleep":true,"stretch":true,)"
    R"("tail":true,"yarn":true})";

// Builds a save payload in the page's form, with volume and mischief as numbers rather than stored
// words. min_delay_seconds, max_delay_seconds and grab_seconds land in Min, Max and Follow, and
// only sleep is enabled.
std::string appleSettingsJSON(std::int64_t volume, std::int64_t mischief, const std::string& language = "en") {
  return R"({"language":")" + language + R"(","sound":false,"volume":)" + std::to_string(volume) +
         R"(,"size_dip":32,"mischief":)" + std::to_string(mischief) +
         R"(,"min_delay_seconds":5,"max_delay_seconds":9,"grab_seconds":3,"activities":{"sleep":true}})";
}

// Ids outside 1 to 100,000,000 get no answer and the call is not carried out. That covers 0,
// negatives and the lowest 64-bit value. Both ends of the range are answered, and updates answers
// null whatever its payload.
TEST(RPC, OnlyIdsFromOneToOneHundredMillionAreAnswered) {
  TestApp app;
  app.start();
  for (std::int64_t id : {0LL, -1LL, 100'000'001LL, -9'223'372'036'854'775'807LL - 1}) {
    EXPECT_TRUE(testing::post(app, testing::rpcMessage(id, "updates", "null")).empty()) << id;
    EXPECT_TRUE(testing::post(app, testing::appMessage(id, R"({"action":"pause"})")).empty()) << id;
  }
  EXPECT_FALSE(app.state.run.running) << "a call without an answer does nothing either";
  for (std::int64_t id : {1LL, 100'000'000LL}) {
    EXPECT_EQ(testing::post(app, testing::rpcMessage(id, "updates", R"({"anything":1})")),
              std::vector<std::string>{testing::resolveScript(id, "null")});
  }
}

TEST(RPC, ConfigAnswersTheStateWithTheSettingsInTheirRPCForm) {
  TestApp app;
  app.start();
  // The default settings come back in the page's form: mischief is the number 1 rather than a
  // word, and every activity is listed.
  EXPECT_EQ(appCall(app, R"({"action":"config"})"),
            R"({"activity":"idle","ok":true,"paused":true,"settings":{"language":"fa","sound":true,"volume":65,)"
            R"("size_dip":48,"mischief":1,"min_delay_seconds":10,"max_delay_seconds":25,"grab_seconds":8,)"
            R"("activities":)" +
                kAllActivities + "}}");

  struct Row {
    std::int64_t volume;
    const char* mischief;
    int appleVolume;
    int appleMischief;
  };
  // Each stored level maps to one page level: volume 25, 55 and 85 become 30, 65 and 100, and
  // mischief calm, playful and extra become 0, 1 and 2.
  for (Row row : {Row{25, "calm", 30, 0}, Row{55, "playful", 65, 1}, Row{85, "extra", 100, 2}}) {
    TestApp levels;
    Config c = materialiseDefaults();
    c.Volume = row.volume;
    c.Mischief = row.mischief;
    ASSERT_TRUE(saveConfig(levels.settingsPath(), c).ok());
    levels.start();
    json::Value settings = parsed(appCall(levels, R"({"action":"config"})"))["settings"];
    EXPECT_EQ(settings["volume"], row.appleVolume) << row.volume;
    EXPECT_EQ(settings["mischief"], row.appleMischief) << row.mischief;
  }
}

TEST(RPC, SaveStoresTheNearestLevelsAndLeavesThePetAsItWas) {
  struct Row {
    std::int64_t volume;
    std::int64_t mischief;
    std::int64_t storedVolume;
    const char* storedMischief;
  };
  // As the rows show, volumes -4 and 30 store 25, volumes 31, 65 and 99 store 55, and volumes 100
  // and 250 store 85. Mischief 0 and 2 store calm and extra, while 1, 7 and -1 store playful.
  const std::vector<Row> rows = {
      {30, 0, 25, "calm"},    {31, 1, 55, "playful"},  {65, 2, 55, "extra"},
      {99, 1, 55, "playful"}, {100, 1, 85, "playful"}, {250, 1, 85, "playful"},
      {-4, 1, 25, "playful"}, {65, 7, 55, "playful"},  {65, -1, 55, "playful"},
  };
  for (const Row& row : rows) {
    TestApp app;
    app.start();
    // A new screen size and a shown frame are set first, so the checks after the save can see the
    // pet reset: shownFrame goes back to -1 and screenBounds follows the platform screen.
    app.platform.screen = Rect{{0, 0}, {1024, 768}};
    app.state.pet.shownFrame = 4;
    std::string reply =
        appCall(app, R"({"action":"save","settings":)" + appleSettingsJSON(row.volume, row.mischief) + "}");
    // Starting from a blank Config means every field the save must produce is set explicitly
    // below; grab_seconds 3 appears as Follow 3.
    Config expected;
    expected.Enabled = std::map<std::string, bool>{{"sleep", true}};
    expected.Language = "en";
    expected.Sound = false;
    expected.Volume = row.storedVolume;
    expected.Size = 32;
    expected.Mischief = row.storedMischief;
    expected.Min = 5;
    expected.Max = 9;
    expected.Follow = 3;
    EXPECT_EQ(app.state.currentConfig, expected) << row.volume << " " << row.mischief;
    EXPECT_EQ(loadConfig(app.settingsPath()), expected) << row.volume << " " << row.mischief;
    EXPECT_EQ(reply, stateReply(app.state));
    EXPECT_EQ(app.state.pet.shownFrame, -1);
    EXPECT_EQ(app.state.pet.screenBounds, (Bounds{0, 0, 1024, 768}));
    EXPECT_TRUE(app.platform.isVisible(app.state.page.settingsWindow)) << "the window stays open";
    EXPECT_FALSE(app.state.run.running);
    EXPECT_EQ(app.state.activity.mode, "idle");
    const auto& scripts = app.platform.settingsScripts();
    // The second-to-last script must be the state push and the last one the answer, so the page
    // learns the new state before its call resolves.
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_EQ(scripts[scripts.size() - 2], "window.nativeState && window.nativeState(" + stateJSON(app.state) + ")")
        << "the page is sent the new state before the answer";
  }
}

TEST(RPC, SaveThatCannotBeConvertedValidatedOrStoredChangesNothing) {
  // Each request fails before anything is written: settings missing, null or a string, a
  // fractional volume, language "de", or no activities map.
  const std::vector<std::string> requests = {
      R"({"action":"save"})",
      R"({"action":"save","settings":null})",
      R"({"action":"save","settings":"text"})",
      R"({"action":"save","settings":{"volume":65.5}})",
      R"({"action":"save","settings":)" + appleSettingsJSON(65, 1, "de") + "}",
      R"({"action":"save","settings":{"language":"en","sound":true,"volume":65,"size_dip":48,"mischief":1,)"
      R"("min_delay_seconds":10,"max_delay_seconds":25,"grab_seconds":8}})",  // no activities
  };
  for (const std::string& request : requests) {
    TestApp app;
    app.start();
    Config before = app.state.currentConfig;
    EXPECT_EQ(appCall(app, request), R"({"ok":false})") << request;
    EXPECT_EQ(app.state.currentConfig, before);
    EXPECT_FALSE(fs::exists(parentDirectory(app.settingsPath()))) << request;
  }
  TestApp app;
  app.start();
  // A folder at the settings file's path makes the store step fail after conversion and validation
  // succeed. The answer is the same bare ok false, and the configuration in force is kept.
  fs::create_directories(app.settingsPath() + "/x");
  Config before = app.state.currentConfig;
  EXPECT_EQ(appCall(app, R"({"action":"save","settings":)" + appleSettingsJSON(65, 1) + "}"), R"({"ok":false})");
  EXPECT_EQ(app.state.currentConfig, before);
  EXPECT_FALSE(fs::is_regular_file(app.settingsPath()));
}

// Each of the nine volume and mischief pairs survives a trip to the page's form and back, with a
// blank Config in force.
TEST(RPC, ConfigFromAppleAndBackAgreeOnTheThreeLevels) {
  for (std::int64_t volume : {25, 55, 85}) {
    for (const char* mischief : {"calm", "playful", "extra"}) {
      Config c = materialiseDefaults();
      c.Volume = volume;
      c.Mischief = mischief;
      json::Writer w;
      writeAppleSettings(w, appleFromConfig(c));
      AppleConversion back = configFromApple(w.text(), Config{});
      EXPECT_TRUE(back.error.ok()) << back.error.message();
      EXPECT_EQ(back.config, c) << w.text();
    }
  }
}

TEST(RPC, PlayStartsAnEnabledActivityOnly) {
  TestApp app;
  // Only roll and sleep are enabled, so roam, and a play with no key at all, are refused with
  // activity_disabled and the pet stays idle.
  ASSERT_TRUE(saveConfig(app.settingsPath(), testing::onlyEnabled({"roll", "sleep"})).ok());
  app.start();
  EXPECT_EQ(appCall(app, R"({"action":"play","key":"roam"})"), R"({"error":"activity_disabled","ok":false})");
  EXPECT_EQ(appCall(app, R"({"action":"play"})"), R"({"error":"activity_disabled","ok":false})");
  EXPECT_FALSE(app.state.run.running);
  EXPECT_EQ(app.state.activity.mode, "idle");

  json::Value reply = parsed(appCall(app, R"({"action":"play","key":"roll"})"));
  EXPECT_EQ(reply["paused"], false);
  EXPECT_EQ(reply["activity"], "roll");
  EXPECT_EQ(reply["ok"], true);
  EXPECT_TRUE(app.state.run.running);
  const auto& scripts = app.platform.settingsScripts();
  // The second-to-last script carries the new mode, so the state push comes before the answer.
  EXPECT_NE(scripts[scripts.size() - 2].find(R"("mode":"roll")"), std::string::npos) << "pushed, then answered";

  // A studio mood stands in for the requested activity, and the answer says so.
  setPixelPrefs(app.state, json::Value{{"mood", "sleepy"}});
  reply = parsed(appCall(app, R"({"action":"play","key":"roll"})"));
  EXPECT_EQ(reply["activity"], "sleep");
  EXPECT_EQ(app.state.activity.mode, "sleep");
}

TEST(RPC, PauseTwiceReturnsToTheFirstState) {
  TestApp app;
  ASSERT_TRUE(saveConfig(app.settingsPath(), testing::onlyEnabled({"groom"})).ok());
  app.start();
  std::string first = appCall(app, R"({"action":"config"})");
  // Pause toggles. From the paused start it resumes with groom, the only enabled activity, and the
  // second pause answers exactly as config did at first.
  json::Value resumed = parsed(appCall(app, R"({"action":"pause"})"));
  EXPECT_EQ(resumed["paused"], false);
  EXPECT_EQ(resumed["activity"], "groom");
  EXPECT_EQ(appCall(app, R"({"action":"pause"})"), first);
}

TEST(RPC, QuitAnswersBeforeTheProgramEnds) {
  TestApp app;
  ASSERT_TRUE(saveConfig(app.settingsPath(), testing::onlyEnabled({"groom"})).ok());
  app.startRunning();
  std::string before = stateReply(app.state);
  std::size_t from = app.platform.settingsScripts().size();
  // The message is posted directly so every script from this point can be collected. The resolve
  // script with the state before quitting comes first, a state push comes last, and the platform
  // is terminated.
  app.platform.postString(testing::appMessage(9, R"({"action":"quit"})"));
  auto scripts = testing::scriptsFrom(app, from);
  ASSERT_GE(scripts.size(), 2u) << "the answer, then the pause's state push";
  EXPECT_EQ(scripts.front(), testing::resolveScript(9, before));
  EXPECT_EQ(scripts.back().rfind("window.nativeState", 0), 0u);
  EXPECT_TRUE(app.platform.terminated);
}

TEST(RPC, CardsSupportAndControls) {
  TestApp app;
  ASSERT_TRUE(saveConfig(app.settingsPath(), testing::onlyEnabled({"groom"})).ok());
  app.startRunning();
  std::string running = stateReply(app.state);
  // A card is shown first, so the check below can see that the cards action closes its media
  // windows. Cards and support both answer with the running state unchanged.
  showCard(app.state, "t", "b");
  EXPECT_EQ(appCall(app, R"({"action":"cards"})"), running);
  EXPECT_TRUE(app.state.cards.mediaWindows.empty());
  EXPECT_EQ(appCall(app, R"({"action":"support"})"), running);
  EXPECT_EQ(app.platform.openedURLs, std::vector<std::string>{"https://t.me/tavi_support_test"});
  // The controls action shows the settings window and pauses for it, so its answer reports paused
  // and idle.
  json::Value shown = parsed(appCall(app, R"({"action":"controls"})"));
  EXPECT_EQ(shown["paused"], true);
  EXPECT_EQ(shown["activity"], "idle");
  EXPECT_TRUE(app.platform.isVisible(app.state.page.settingsWindow));
  EXPECT_TRUE(app.state.run.pausedForSettings);
}

TEST(RPC, UnknownResourcesActionsAndUndecodableRequestsFail) {
  TestApp app;
  app.start();
  // Action names are case sensitive. A request that is not an object with a string action, or a
  // play whose key is not a string, answers ok false.
  for (const std::string& request :
       {std::string(R"({"action":"dance"})"), std::string(R"({"action":"Config"})"), std::string(R"({})"),
        std::string("null"), std::string("5"), std::string(R"("config")"), std::string(R"({"action":3})"),
        std::string(R"({"action":"play","key":["roam"]})")}) {
    EXPECT_EQ(appCall(app, request), R"({"ok":false})") << request;
  }
  // The page may leave the payload out altogether.
  EXPECT_EQ(testing::post(app, R"({"command":"appleRPC","rpcId":3,"resource":"app"})"),
            std::vector<std::string>{testing::resolveScript(3, R"({"ok":false})")});
  EXPECT_EQ(call(app, "settings", "null"), R"({"ok":false})");
  EXPECT_EQ(call(app, "App", R"({"action":"config"})"), R"({"ok":false})");
  EXPECT_EQ(call(app, "updates", "[1,2]"), "null");
  EXPECT_FALSE(app.state.run.running);
}

TEST(RPC, StudioReadsWithNullAndSavesOnlyWhatTheStoreAccepts) {
  TestApp app;
  app.start();
  std::string studio = joinPath(parentDirectory(app.settingsPath()), "pixel-studio");
  const std::string nothing = R"({"preferences":null,"sprites":null})";
  // With nothing stored, reading gives null preferences and null sprites. A message without a
  // payload reads the same way.
  EXPECT_EQ(call(app, "studio", "null"), nothing);
  EXPECT_EQ(testing::post(app, R"({"command":"appleRPC","rpcId":4,"resource":"studio"})"),
            std::vector<std::string>{testing::resolveScript(4, nothing)});

  // One payload and a bare string are refused, and no pixel-studio folder is created by either.
  EXPECT_EQ(call(app, "studio", testing::validStudioPayload(19).dump()), R"({"ok":false})");
  EXPECT_EQ(call(app, "studio", R"("text")"), R"({"ok":false})");
  EXPECT_FALSE(fs::exists(studio)) << "a refused payload stores nothing";

  json::Value payload = testing::validStudioPayload(21);
  // The cat is drawn before the save, so the check below can see the paused view's image switch to
  // cat4.png in the pixel folder.
  drawCat(app.state, 4);
  EXPECT_EQ(call(app, "studio", payload.dump()), R"({"ok":true})");
  // The paused cat is redrawn with the saved sprite at once.
  const auto* view = app.platform.find(app.state.pet.petView);
  const auto* image = view ? app.platform.find(view->image) : nullptr;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->path, joinPath(pixelDirectory(parentDirectory(app.settingsPath())), "cat4.png"));
  EXPECT_EQ(app.state.studio.pixelPrefs, payload["preferences"]);
  EXPECT_EQ(parsed(call(app, "studio", "null")), payload);
}

// A manager holding one message that may be shown now.
std::shared_ptr<BroadcastManager> managerWithMessage(const std::string& dir, const std::string& id) {
  // The clock always returns the same time, so whether the message may be shown does not depend on
  // when the test runs.
  auto manager = NewBroadcastManager(dir, "mac", {}, [] { return std::int64_t{5'000'000'000}; });
  BroadcastMessage m;
  m.ID = id;
  m.Revision = 1;
  m.Title = "Hello";
  m.Text = "A word from the maker";
  m.Platforms = {"mac"};
  m.IntervalSeconds = 60;
  EXPECT_TRUE(manager->Store(broadcastFeed{1, 1'700'000'000'000, m}));
  return manager;
}

TEST(RPC, BroadcastCallsAnswerNothingWhilePausedOrInFocusMode) {
  const std::string id = "0a1b2c3d-0000-4000-8000-00000000abcd";
  // `claims`: the page may count a showing only while the user can see it,
  // that is with the settings window on screen; hidden, the panel beside the
  // cat shows the message and the page's claim records nothing.
  struct Row {
    const char* why;
    bool running;
    json::Value prefs;
    bool windowShown;
    bool allowed;
    bool claims;
  };
  // Only a running pet without focus set to the boolean true lets the message through; the string
  // "true" does not count. A claim is recorded only when the settings window is also on screen.
  const std::vector<Row> rows = {
      {"running, settings shown", true, json::Value::object(), true, true, true},
      {"running, settings hidden", true, json::Value::object(), false, true, false},
      {"focus only when it is the value true", true, json::Value{{"focus", "true"}}, true, true, true},
      {"paused", false, json::Value::object(), true, false, false},
      {"focus mode", true, json::Value{{"focus", true}}, true, false, false},
  };
  for (const Row& row : rows) {
    TestApp app;
    ASSERT_TRUE(saveConfig(app.settingsPath(), testing::onlyEnabled({"groom"})).ok());
    if (row.running) {
      app.startRunning();
    } else {
      app.start();
    }
    setPixelPrefs(app.state, row.prefs);
    if (row.windowShown) {
      app.platform.makeKeyAndOrderFront(app.state.page.settingsWindow);
    } else {
      app.platform.orderOut(app.state.page.settingsWindow);
    }
    testing::TempDir receipts;
    auto manager = managerWithMessage(receipts.path(), id);
    app.state.broadcast.broadcastManager = manager;

    // Peek runs before the claim, so a recorded claim cannot hide the message from it.
    json::Value peek = parsed(call(app, "broadcast", "null"));
    EXPECT_EQ(call(app, "broadcastCurrent", R"({"id":")" + id + R"("})"),
              row.allowed ? R"({"current":true})" : R"({"current":false})")
        << row.why;
    // A non-object request carries no id, so it answers current false even in the rows where the
    // message is current.
    EXPECT_EQ(call(app, "broadcastCurrent", "5"), R"({"current":false})") << "an undecodable request asks about no id";
    json::Value claim = parsed(appCall(app, R"({"action":"broadcast_claim","key":")" + id + R"("})"));
    EXPECT_EQ(claim["ok"], true) << row.why;
    if (row.allowed) {
      EXPECT_EQ(peek["id"], id) << row.why;
      EXPECT_EQ(peek["lifetimeMs"], 18000) << row.why;
    } else {
      EXPECT_TRUE(peek.is_null()) << row.why;
    }
    if (row.claims) {
      EXPECT_EQ(claim["message"]["id"], id) << row.why;
      manager->Flush();  // the receipts are written off the calling thread
      EXPECT_TRUE(fs::exists(manager->Path())) << row.why;
    } else {
      // When nothing is claimed, no receipt file appears and Peek still offers the message for a
      // later showing.
      EXPECT_TRUE(claim["message"].is_null()) << row.why;
      EXPECT_FALSE(fs::exists(manager->Path())) << "no receipt is recorded: " << row.why;
      EXPECT_TRUE(manager->Peek().has_value()) << "the message stays eligible: " << row.why;
    }
  }
}

// Without a manager, broadcast answers null, broadcastCurrent answers false, and a claim still
// answers ok with a null message.
TEST(RPC, BroadcastCallsWithoutAManagerAnswerNothing) {
  TestApp app;
  app.startRunning();
  app.state.broadcast.broadcastManager.reset();
  EXPECT_EQ(call(app, "broadcast", "null"), "null");
  EXPECT_EQ(call(app, "broadcastCurrent", R"({"id":"x"})"), R"({"current":false})");
  EXPECT_EQ(appCall(app, R"({"action":"broadcast_claim","key":"x"})"), R"({"message":null,"ok":true})");
}

}  // namespace
}  // namespace tavi
