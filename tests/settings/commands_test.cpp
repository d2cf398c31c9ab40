/*
 * Posts settings-page messages to a started TestApp and checks what each one did: the platform's
 * call log, the scripts evaluated in the settings page, the files under the temporary settings
 * folder and the pet's run state. Start-up leaves the program paused with the settings window
 * shown. A message that must do nothing is therefore tested by counting calls and scripts before
 * and after, then checking that the pause still holds. testing::post returns the answers a message
 * drew, while scriptsFrom lists every script evaluated from a given count onwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "core/config_file.h"
#include "core/files.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "settings/settings_support.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

using testing::TestApp;
namespace fs = std::filesystem;

// The settings folder is the settings file's parent; the studio keeps its files in pixel-studio
// below it.
std::string settingsDir(TestApp& app) { return parentDirectory(app.settingsPath()); }
std::string studioDir(TestApp& app) { return joinPath(settingsDir(app), "pixel-studio"); }

// The program as start-up leaves it: paused, with the settings shown.
void expectStillPausedForSettings(TestApp& app) {
  // Checked after a message that must have done nothing: the window is still shown and the pet is
  // still paused for the settings and not running.
  EXPECT_TRUE(app.platform.isVisible(app.state.page.settingsWindow));
  EXPECT_TRUE(app.state.run.pausedForSettings);
  EXPECT_FALSE(app.state.run.running);
}

// Each row goes to a fresh started program and must leave the platform's call log and the settings
// scripts exactly as long as before, so no part of a bad message is handled.
TEST(PageCommands, MessagesThatAreNotWellFormedAreDroppedWhole) {
  const std::string discard = R"({"command":"discard"})";
  struct Row {
    const char* why;
    ScriptMessage message;
  };
  // A ScriptMessage here is {from the main frame, body is a string, body}; the first two rows each
  // flip one flag and keep a well-formed body.
  const std::vector<Row> rows = {
      {"from an inline frame", {false, true, discard}},
      {"an object, not a string", {true, false, discard}},
      {"malformed JSON", {true, true, R"({"command":"discard")"}},
      {"a string document", {true, true, R"("discard")"}},
      {"an array document", {true, true, R"(["discard"])"}},
      {"null document", {true, true, "null"}},
      {"command names are case-sensitive", {true, true, R"({"command":"Discard"})"}},
      {"unknown command", {true, true, R"({"command":"dance"})"}},
      {"rpcId with a fraction", {true, true, R"({"command":"appleRPC","rpcId":1.5,"resource":"updates"})"}},
      {"rpcId as text", {true, true, R"({"command":"appleRPC","rpcId":"1","resource":"updates"})"}},
      {"rpcId beyond 64 bits",
       {true, true, R"({"command":"appleRPC","rpcId":18446744073709551615,"resource":"updates"})"}},
      {"a key of the wrong type", {true, true, R"({"command":"discard","key":5})"}},
      {"a config member of the wrong type", {true, true, R"({"command":"discard","config":{"size":"big"}})"}},
      {"a config that is not an object", {true, true, R"({"command":"discard","config":[]})"}},
  };
  for (const Row& row : rows) {
    TestApp app;
    app.start();
    // Counted after start, so start-up's own calls and scripts don't count against the message.
    std::size_t calls = app.platform.calls.size();
    std::size_t scripts = app.platform.settingsScripts().size();
    app.platform.postMessage(row.message);
    EXPECT_EQ(app.platform.calls.size(), calls) << row.why;
    EXPECT_EQ(app.platform.settingsScripts().size(), scripts) << row.why;
    expectStillPausedForSettings(app);
  }
}

TEST(PageCommands, WellFormedControlsOfTheDroppedMessagesAreHandled) {
  // The same messages, well formed, do act: the table above fails for the
  // reason it names, not for another.
  TestApp app;
  app.start();
  // The member name COMMAND is in capitals, yet the discard acts, while the value "Discard" was
  // dropped above: member names match whatever their case, command values do not. A null config
  // and an unknown member are let through.
  app.platform.postString(R"({"COMMAND":"discard","key":"roam","config":null,"unknown":[1,2]})");
  EXPECT_FALSE(app.platform.isVisible(app.state.page.settingsWindow));
  // A whole rpcId of 1 is accepted and answered by resolving call 1 with null.
  EXPECT_EQ(testing::post(app, R"({"command":"appleRPC","rpcId":1,"resource":"updates"})"),
            std::vector<std::string>{testing::resolveScript(1, "null")});
}

TEST(PageCommands, BodiesAboveTwoMillionBytesAreIgnored) {
  // Builds a discard message of exactly total bytes by padding the backup string with x between
  // the fixed head and tail.
  auto padded = [](std::size_t total) {
    std::string head = R"({"command":"discard","backup":")";
    std::string tail = R"("})";
    return head + std::string(total - head.size() - tail.size(), 'x') + tail;
  };
  TestApp app;
  app.start();
  // At one byte over the limit, the message is ignored and the settings stay up; at exactly
  // 2,000,000 bytes, the discard hides the window.
  app.platform.postString(padded(2'000'001));
  expectStillPausedForSettings(app);
  app.platform.postString(padded(2'000'000));
  EXPECT_FALSE(app.platform.isVisible(app.state.page.settingsWindow));
}

TEST(PageCommands, DeeplyNestedPayloadsAreHarmless) {
  // The payload is kept as text and decoded again for the studio: both walk
  // it recursively. The message object itself is one level.
  for (std::size_t depth : {json::kMaxDepth - 1, json::kMaxDepth, std::size_t{9'990}, std::size_t{100'000}}) {
    TestApp app;
    app.start();
    std::string nested = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(testing::post(app, R"({"command":"studio","payload":)" + nested + "}").size(),
              depth < json::kMaxDepth ? 1u : 0u);
    // The answer is not checked; the call only has to return.
    testing::post(app, R"({"command":"appleRPC","rpcId":2,"resource":"studio","payload":)" + nested + "}");
  }
}

TEST(PageCommands, SaveOfAnInvalidConfigurationDoesNothing) {
  TestApp app;
  app.start();
  // Defaults with Volume set to 50 form a configuration the save refuses, as the empty answer and
  // the unchanged call log show.
  Config c = materialiseDefaults();
  c.Volume = 50;
  std::size_t calls = app.platform.calls.size();
  EXPECT_TRUE(testing::post(app, R"({"command":"save","config":)" + testing::configJSON(c) + "}").empty());
  EXPECT_EQ(app.platform.calls.size(), calls);
  EXPECT_FALSE(fs::exists(settingsDir(app))) << "nothing is written, not even the folder";
  expectStillPausedForSettings(app);
}

TEST(PageCommands, SaveReportsAFailedStoreAndKeepsTheConfigurationInForce) {
  TestApp app;
  app.start();
  // A directory where the file goes stops the write, even for root.
  fs::create_directories(app.settingsPath() + "/x");
  // Kept to show that the failed save left the configuration in force untouched.
  Config before = app.state.currentConfig;
  Config c = materialiseDefaults();
  c.Size = 64;
  EXPECT_EQ(testing::post(app, R"({"command":"save","config":)" + testing::configJSON(c) + "}"),
            std::vector<std::string>{"window.saveFailed&&window.saveFailed()"});
  EXPECT_EQ(app.state.currentConfig, before);
  EXPECT_FALSE(fs::is_regular_file(app.settingsPath()));
  expectStillPausedForSettings(app);
}

TEST(PageCommands, SaveStoresAppliesAndResumesWithAnEnabledActivity) {
  TestApp app;
  app.start();
  // The screen grows after start, so the bounds checked below can only come from measuring it
  // again during the save.
  app.platform.screen = Rect{{0, 0}, {1920, 1080}};
  Config c = testing::onlyEnabled({"sleep"});
  c.Size = 64;
  c.Language = "en";
  std::size_t from = app.platform.settingsScripts().size();
  app.platform.postString(R"({"command":"save","config":)" + testing::configJSON(c) + "}");
  auto& s = app.state;
  EXPECT_EQ(loadConfig(app.settingsPath()), c);
  EXPECT_EQ(s.currentConfig, c);
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow));
  EXPECT_FALSE(s.run.pausedForSettings);
  EXPECT_TRUE(s.run.running);
  // sleep is the only activity enabled, so resuming picks it.
  EXPECT_EQ(s.activity.mode, "sleep");
  EXPECT_EQ(s.pet.screenBounds, (Bounds{0, 0, 1920, 1080})) << "the screen is measured again";
  EXPECT_EQ(s.pet.shownFrame, -1) << "the next drawing sets the sprite at the new size";
  // A save draws no answer; its last script pushes the new state, active and in sleep mode, to the
  // page.
  auto scripts = testing::scriptsFrom(app, from);
  ASSERT_FALSE(scripts.empty());
  EXPECT_TRUE(testing::answersFrom(app, from).empty());
  EXPECT_EQ(scripts.back(), "window.nativeState && window.nativeState(" + stateJSON(s) + ")");
  EXPECT_NE(scripts.back().find(R"("active":true)"), std::string::npos);
  EXPECT_NE(scripts.back().find(R"("mode":"sleep")"), std::string::npos);
}

TEST(PageCommands, TryStartsOnlyWhatTheConfigurationInForceEnables) {
  TestApp app;
  // The stored file enables sleep, groom and a "dance" entry. try must refuse roam, which is not
  // enabled, an unknown name and an empty key, without a single platform call.
  Config stored = testing::onlyEnabled({"sleep", "groom"});
  (*stored.Enabled)["dance"] = true;
  ASSERT_TRUE(saveConfig(app.settingsPath(), stored).ok());
  app.start();
  for (const char* key : {"roam", "unknown", ""}) {
    std::size_t calls = app.platform.calls.size();
    app.platform.postString(std::string(R"({"command":"try","key":)") + testing::quoted(key) + "}");
    EXPECT_EQ(app.platform.calls.size(), calls) << key;
    expectStillPausedForSettings(app);
  }
  app.platform.postString(R"({"command":"try","key":"groom"})");
  EXPECT_TRUE(app.state.run.running);
  EXPECT_EQ(app.state.activity.mode, "groom");
  EXPECT_FALSE(app.platform.isVisible(app.state.page.settingsWindow));
  EXPECT_FALSE(app.state.run.pausedForSettings);
  EXPECT_NE(app.platform.settingsScripts().back().find(R"("mode":"groom")"), std::string::npos);
}

TEST(PageCommands, ToggleFromTheSettingsWindowHidesItAndResumesThenPauses) {
  TestApp app;
  ASSERT_TRUE(saveConfig(app.settingsPath(), testing::onlyEnabled({"tail"})).ok());
  app.start();
  auto& s = app.state;
  // The first toggle resumes with tail, the only activity enabled; the second pauses to idle.
  app.platform.postString(R"({"command":"toggle"})");
  EXPECT_TRUE(s.run.running);
  EXPECT_EQ(s.activity.mode, "tail");
  EXPECT_FALSE(s.run.pausedForSettings);
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow));
  app.platform.postString(R"({"command":"toggle"})");
  EXPECT_FALSE(s.run.running);
  EXPECT_EQ(s.activity.mode, "idle");
  EXPECT_FALSE(app.platform.isVisible(s.page.settingsWindow)) << "pausing does not bring the window back";
  EXPECT_NE(app.platform.settingsScripts().back().find(R"("active":false)"), std::string::npos);
}

TEST(PageCommands, DiscardHidesTheWindowAndLeavesThePetPaused) {
  TestApp app;
  app.start();
  std::size_t from = app.platform.settingsScripts().size();
  // The config member of discard is ignored: Size stays at 48, the value in force, though the
  // message carried 64.
  app.platform.postString(R"({"command":"discard","config":{"size":64}})");
  EXPECT_FALSE(app.platform.isVisible(app.state.page.settingsWindow));
  EXPECT_FALSE(app.state.run.pausedForSettings);
  EXPECT_FALSE(app.state.run.running);
  EXPECT_EQ(app.state.currentConfig.Size, 48);
  // Discard answers with one push of the state and nothing else.
  EXPECT_EQ(testing::scriptsFrom(app, from),
            std::vector<std::string>{"window.nativeState && window.nativeState(" + stateJSON(app.state) + ")"});
}

TEST(PageCommands, ReadyPushesTheState) {
  TestApp app;
  app.start();
  std::size_t from = app.platform.settingsScripts().size();
  app.platform.postString(R"({"command":"ready"})");
  EXPECT_EQ(testing::scriptsFrom(app, from),
            std::vector<std::string>{"window.nativeState && window.nativeState(" + stateJSON(app.state) + ")"});
}

TEST(PageCommands, AccountAndSupportOpenTheBrowserAndAnswerNothing) {
  TestApp app;
  app.start();
  EXPECT_TRUE(testing::post(app, R"({"command":"account"})").empty());
  EXPECT_TRUE(testing::post(app, R"({"command":"support"})").empty());
  // Both links are opened in the order asked, and the settings stay up.
  EXPECT_EQ(app.platform.openedURLs,
            (std::vector<std::string>{"https://service.invalid/account/", "https://t.me/tavi_support_test"}));
  expectStillPausedForSettings(app);
  // With no browser to take the link, the page hears of it, link included.
  app.platform.openURLAnswer = false;
  EXPECT_EQ(
      testing::post(app, R"({"command":"support"})"),
      std::vector<std::string>{R"(window.supportFailed&&window.supportFailed("https://t.me/tavi_support_test"))"});
}

TEST(PageCommands, CloseMediaClosesTheCardsAndQuitEnds) {
  TestApp app;
  app.start();
  showCard(app.state, "title", "body");
  ASSERT_EQ(app.state.cards.mediaWindows.size(), 1u);
  Ref card = app.state.cards.mediaWindows[0];
  // closeMedia hides the card but leaves the program running; only quit terminates it and
  // invalidates the timer.
  app.platform.postString(R"({"command":"closeMedia"})");
  EXPECT_TRUE(app.state.cards.mediaWindows.empty());
  EXPECT_FALSE(app.platform.isVisible(card));
  EXPECT_FALSE(app.platform.terminated);
  app.platform.postString(R"({"command":"quit"})");
  EXPECT_TRUE(app.platform.terminated);
  EXPECT_FALSE(app.platform.timerValid);
}

TEST(PageCommands, StudioRefusesWhatTheStoreDoesNotAccept) {
  // Seven payloads the store turns down: each is answered with pixelSaved(false) and leaves no
  // current.json behind.
  json::Value nineteen = testing::validStudioPayload(19);
  json::Value junk = testing::validStudioPayload();
  junk["sprites"][3] = "not base64!";
  const std::vector<std::string> payloads = {
      "",  // no payload member at all
      R"(,"payload":null)",
      R"(,"payload":"text")",
      R"(,"payload":{})",
      R"(,"payload":{"preferences":[],"sprites":{}})",
      R"(,"payload":)" + nineteen.dump(),
      R"(,"payload":)" + junk.dump(),
  };
  for (const std::string& payload : payloads) {
    TestApp app;
    app.start();
    // Only the first 80 characters of a payload go into a failure message.
    EXPECT_EQ(testing::post(app, R"({"command":"studio")" + payload + "}"),
              std::vector<std::string>{"window.pixelSaved&&window.pixelSaved(false)"})
        << payload.substr(0, 80);
    EXPECT_FALSE(fs::exists(joinPath(studioDir(app), "current.json")));
  }
}

TEST(PageCommands, StudioStoresAValidPayloadAndPixelReadyHandsItBack) {
  TestApp app;
  app.start();
  // Before any save there is nothing stored, and pixelReady hands back nulls for both parts.
  EXPECT_EQ(
      testing::post(app, R"({"command":"pixelReady"})"),
      std::vector<std::string>{R"(window.pixelReceive&&window.pixelReceive({"preferences":null,"sprites":null}))"});

  json::Value payload = testing::validStudioPayload();
  ASSERT_FALSE(app.state.run.running);
  // The paused cat is drawn at frame 7 first, so the save must redraw that same frame from the
  // stored pictures.
  drawCat(app.state, 7);
  EXPECT_EQ(testing::post(app, R"({"command":"studio","payload":)" + payload.dump() + "}"),
            std::vector<std::string>{"window.pixelSaved&&window.pixelSaved(true)"});
  EXPECT_TRUE(fs::exists(joinPath(studioDir(app), "current.json")));
  EXPECT_EQ(app.state.studio.pixelPrefs, payload["preferences"]) << "the pet takes the new preferences at once";
  // The paused cat shows the saved picture of the frame it was showing.
  const auto* view = app.platform.find(app.state.pet.petView);
  const auto* image = view ? app.platform.find(view->image) : nullptr;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->path, joinPath(pixelDirectory(parentDirectory(app.state.settingsPath)), "cat7.png"));
  EXPECT_EQ(app.state.pet.shownFrame, 7);

  auto answers = testing::post(app, R"({"command":"pixelReady"})");
  const std::string prefix = "window.pixelReceive&&window.pixelReceive(";
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0].rfind(prefix, 0), 0u);
  // Strips the call's prefix and closing parenthesis to get the JSON the page receives, which must
  // equal the payload saved.
  std::string json = answers[0].substr(prefix.size(), answers[0].size() - prefix.size() - 1);
  EXPECT_EQ(testing::parsed(json), payload);
}

TEST(PageCommands, ExportWritesAtMost65536BytesWhereTheUserChose) {
  TestApp app;
  app.start();
  std::string target = app.root / "chosen/backup.json";
  fs::create_directories(app.root / "chosen");
  // A 70,000-byte file already at the target shows both that a refused export leaves it alone and
  // that an accepted one replaces it whole.
  testing::writeText(target, std::string(70'000, 'o'));
  app.platform.savePanelAnswer = target;

  std::string big(65'537, 'b');
  // 65,537 bytes is one over the limit, and no save panel is even shown.
  EXPECT_TRUE(testing::post(app, R"({"command":"exportBackup","backup":")" + big + "\"}").empty());
  EXPECT_TRUE(app.platform.savePanelNames.empty()) << "no panel for a backup that is too large";
  EXPECT_EQ(readFile(target).value(), std::string(70'000, 'o'));

  // Exactly the limit, with text the page escaped in its JSON.
  std::string text = std::string(65'536 - 5, 'a') + "\xD8\xB3\n\"<";
  ASSERT_EQ(text.size(), 65'536u);
  EXPECT_TRUE(testing::post(app, R"({"command":"exportBackup","backup":)" + testing::quoted(text) + "}").empty());
  EXPECT_EQ(app.platform.savePanelNames, std::vector<std::string>{"TaVi-Pixel-Preferences.json"});
  EXPECT_EQ(readFile(target).value(), text) << "an older, longer file is replaced whole";

  std::string fresh = app.root / "chosen/fresh.json";
  app.platform.savePanelAnswer = fresh;
  app.platform.postString(R"({"command":"exportBackup","backup":"{}"})");
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // A new file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(fresh).value(), "{}");

  app.platform.savePanelAnswer.reset();  // cancelled
  app.platform.postString(R"({"command":"exportBackup","backup":"later"})");
  EXPECT_EQ(readFile(fresh).value(), "{}");
  // Three panels were shown: the exact-limit export, fresh.json and the cancelled one; the
  // oversized backup opened none.
  EXPECT_EQ(app.platform.savePanelNames.size(), 3u);
}

// Each of the six posts below opens one panel: 65,536 bytes is delivered, but 65,537 bytes, a
// missing file, a directory and a cancelled panel draw no answer.
TEST(PageCommands, ImportDeliversFilesUpTo65536Bytes) {
  TestApp app;
  app.start();
  const std::string prefix = "window.pixelImport&&window.pixelImport(";
  std::string path = app.root / "import.json";
  app.platform.openPanelAnswer = path;

  testing::writeText(path, std::string(65'536, 'z'));
  auto answers = testing::post(app, R"({"command":"importBackup"})");
  EXPECT_EQ(answers, std::vector<std::string>{prefix + "\"" + std::string(65'536, 'z') + "\")"});

  testing::writeText(path, std::string(65'537, 'z'));
  EXPECT_TRUE(testing::post(app, R"({"command":"importBackup"})").empty());

  testing::writeText(path, "a\nb");
  // The line feed reaches the page escaped as \n inside a string literal.
  EXPECT_EQ(testing::post(app, R"({"command":"importBackup"})"), std::vector<std::string>{prefix + R"("a\nb"))"});

  for (std::string missing : {std::string(app.root / "absent.json"), std::string(app.root.path())}) {
    app.platform.openPanelAnswer = missing;
    EXPECT_TRUE(testing::post(app, R"({"command":"importBackup"})").empty()) << missing;
  }
  app.platform.openPanelAnswer.reset();
  EXPECT_TRUE(testing::post(app, R"({"command":"importBackup"})").empty());
  EXPECT_EQ(app.platform.openPanels, 6);
}

TEST(PageCommands, ImportedTextReadsBackExactlyInTheScript) {
  // Node evaluates the literal to prove that it decodes back to the file's text.
  if (!testing::haveNode()) GTEST_SKIP() << "node is needed to evaluate the literal";
  std::string text;
  for (int b = 0; b < 128; ++b) text += static_cast<char>(b);  // every control byte, NUL included
  text +=
      "سلام\xE2\x80\x8C"
      "گربه";                                               // Persian with a zero-width non-joiner
  text += "\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF";   // no-break space, U+2028, U+2029, BOM
  text += "\xF0\x9F\x90\xB1";                               // U+1F431, printable, above U+FFFF
  text += "\xF3\xA0\x80\x81\xF3\xB0\x80\x80";               // U+E0001 and U+F0000: escaped, above U+FFFF
  text += "\xEF\xB7\x90\xEF\xBF\xBE";                       // noncharacters U+FDD0, U+FFFE
  text += "\xFF\xFE|\xE2\x82|\xC0\xAF|\xED\xA0\x80|\x80|";  // invalid UTF-8: stray, truncated, overlong, surrogate
  text += "\\x41\\u0041\\\"'`${x}";                         // text that looks like escapes stays text

  TestApp app;
  app.start();
  std::string path = app.root / "import.json";
  testing::writeText(path, text);
  app.platform.openPanelAnswer = path;
  auto answers = testing::post(app, R"({"command":"importBackup"})");
  ASSERT_EQ(answers.size(), 1u);
  const std::string prefix = "window.pixelImport&&window.pixelImport(";
  ASSERT_EQ(answers[0].rfind(prefix, 0), 0u);
  std::string literal = answers[0].substr(prefix.size(), answers[0].size() - prefix.size() - 1);

  // None of these may appear raw: a line feed, carriage return, NUL, U+2028 or U+2029 could end or
  // break the script's string literal.
  EXPECT_EQ(literal.find('\n'), std::string::npos);
  EXPECT_EQ(literal.find('\r'), std::string::npos);
  EXPECT_EQ(literal.find('\0'), std::string::npos);
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(literal.find("\xE2\x80\xA9"), std::string::npos);
  // Invalid UTF-8 in the file must not reach the script as invalid UTF-8; it is carried as \x
  // escapes instead, as the forms below show.
  EXPECT_TRUE(testing::validUtf8(literal));
  for (const char* form : {R"(\x07)", R"(\x00)", R"(\x7f)", R"(\n)", R"(\v)", R"(\u2028)", R"(\u200c)", R"(\u00a0)",
                           R"(\ufeff)", R"(\u{e0001})", R"(\u{f0000})", R"(\xff\xfe)", R"(\xed\xa0\x80)"}) {
    EXPECT_NE(literal.find(form), std::string::npos) << form;
  }
  EXPECT_NE(literal.find("\xF0\x9F\x90\xB1"), std::string::npos) << "a printable character is copied";

  // The code units Node gets from the literal must match what expectedCodeUnits derives from the
  // raw text.
  auto units = testing::evaluateLiteral(literal);
  ASSERT_TRUE(units.has_value());
  EXPECT_EQ(*units, testing::expectedCodeUnits(text));
}

}  // namespace
}  // namespace tavi
