// Studio saves finish on a worker thread: the page hears of each when it is
// on disk, in order, and quitting waits for one in flight. Threaded: run
// again under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "broadcast/watchdog.h"
#include "core/files.h"
#include "settings/settings_support.h"
#include "studio/pixel_saves.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;
namespace fs = std::filesystem;

// The script the page receives once a studio save is on disk. answersFrom compares whole strings,
// so this must match the evaluated script exactly.
const std::string kSaved = "window.pixelSaved&&window.pixelSaved(true)";

// Ticks until `n` answers have come (the watchdog ends a test that hangs).
void tickUntilAnswers(TestApp& app, std::size_t from, std::size_t n) {
  // answersFrom leaves out state pushes, so only replies count towards `n`.
  while (testing::answersFrom(app, from).size() < n) {
    // If the timer stopped while answers were still owed, nothing would hand them over. The loop
    // would then spin until the watchdog ended the test.
    ASSERT_TRUE(app.platform.timerValid) << "the tick sleeps with a save in flight";
    app.platform.fireTimer(0.04);
    // The pause gives the saver thread time to write between ticks.
    std::this_thread::sleep_for(1ms);
  }
}

TEST(StudioSaves, TheCatTicksOnAndThePageHearsWhenEachIsOnDisk) {
  testing::Watchdog dog(60s);
  TestApp app;
  app.start();
  auto& p = app.platform;
  auto& s = app.state;
  // A first tick with settings open lets the timer go to sleep. The later check that a save wakes
  // it therefore means something.
  p.fireTimer(0.04);
  ASSERT_FALSE(p.timerValid) << "paused with the settings open: asleep";

  json::Value first = testing::validStudioPayload();
  // This payload has 21 sprites against the default 20, and breed 5. Either one tells the later
  // save from the first on disk.
  json::Value second = testing::validStudioPayload(21);
  second["preferences"]["breed"] = 5;
  // Counting starts here, so only answers to the two posts below are compared.
  std::size_t from = p.settingsScripts().size();
  p.postString(R"({"command":"studio","payload":)" + first.dump() + "}");
  p.postString(R"({"command":"appleRPC","rpcId":9,"resource":"studio","payload":)" + second.dump() + "}");
  // Both posts have returned with no answer yet, so the saves finish off the posting thread.
  EXPECT_TRUE(testing::answersFrom(app, from).empty()) << "nothing is answered before it is on disk";
  EXPECT_TRUE(p.timerValid) << "a save wakes the tick, which hands the result over";

  std::vector<std::string> answers;
  tickUntilAnswers(app, from, 2);
  answers = testing::answersFrom(app, from);
  // The answers keep the order the messages were posted: the studio save first, then RPC 9.
  EXPECT_EQ(answers, (std::vector<std::string>{kSaved, "window.TaviRPC&&window.TaviRPC.resolve(9,{\"ok\":true})"}));
  std::string base = parentDirectory(app.settingsPath());
  PixelPayload stored = readPixelPayload(base);
  ASSERT_TRUE(stored.Sprites);
  EXPECT_EQ(stored.Sprites->size(), 21u) << "the later save is current";
  EXPECT_EQ(s.studio.pixelPrefs, second["preferences"]) << "the pet wears what was saved";
  std::size_t generations = 0;
  // Each save leaves its own directory under pixel-studio, so two saves give two.
  for (const auto& e : fs::directory_iterator(joinPath(base, "pixel-studio"))) generations += e.is_directory();
  EXPECT_EQ(generations, 2u);
  // With nothing in flight, one more tick lets the timer stop.
  p.fireTimer(0.04);
  EXPECT_FALSE(p.timerValid) << "asleep again once nothing is in flight";
}

TEST(StudioSaves, AStudioMessageIsReadOnTheSaverAndMeansWhatItSays) {
  // The saver parses what starts as a studio save; what the whole message
  // turns out to be still decides, as for any other message.
  testing::Watchdog dog(60s);
  const std::string valid = testing::validStudioPayload().dump();
  struct Row {
    const char* why;
    std::string body;
    // These are the exact answers expected, state pushes left out; an empty list means the message
    // was dropped unanswered.
    std::vector<std::string> answers;
    // This says whether pixel-studio/current.json exists afterwards.
    bool written;
    bool settingsShown;
  };
  // In the last row the message has two "command" members. The later one, discard, decides, so
  // nothing is saved and the settings window is hidden.
  const std::vector<Row> rows = {
      {"a save", R"({"command":"studio","payload":)" + valid + "}", {kSaved}, true, true},
      {"a payload that does not validate",
       R"({"command":"studio","payload":{"sprites":[1]}})",
       {"window.pixelSaved&&window.pixelSaved(false)"},
       false,
       true},
      {"malformed JSON: dropped whole", R"({"command":"studio","payload":)" + valid, {}, false, true},
      {"a member of the wrong type: dropped whole",
       R"({"command":"studio","key":5,"payload":)" + valid + "}",
       {},
       false,
       true},
      {"the last command is another",
       R"({"command":"studio","payload":)" + valid + R"(,"command":"discard"})",
       {},
       false,
       false},
  };
  for (const Row& row : rows) {
    TestApp app;
    app.start();
    std::size_t from = app.platform.settingsScripts().size();
    app.platform.postString(row.body);
    // This waits for the saver, so the checks below see the finished outcome.
    finishStudioSaves(app.state);
    EXPECT_EQ(testing::answersFrom(app, from), row.answers) << row.why;
    EXPECT_EQ(fs::exists(joinPath(parentDirectory(app.settingsPath()), "pixel-studio/current.json")), row.written)
        << row.why;
    EXPECT_EQ(app.platform.isVisible(app.state.page.settingsWindow), row.settingsShown) << row.why;
  }
}

TEST(StudioSaves, AReadAfterASaveSeesIt) {
  testing::Watchdog dog(60s);
  TestApp app;
  app.start();
  json::Value payload = testing::validStudioPayload();
  const std::string read[] = {R"({"command":"pixelReady"})", R"({"command":"appleRPC","rpcId":4,"resource":"studio"})"};
  const std::string prefix[] = {"window.pixelReceive&&window.pixelReceive(",
                                "window.TaviRPC&&window.TaviRPC.resolve(4,"};
  for (int i = 0; i < 2; ++i) {
    // The breed changes each round, so a stale read of the first round's save would not match.
    payload["preferences"]["breed"] = i + 1;
    std::size_t from = app.platform.settingsScripts().size();
    app.platform.postString(R"({"command":"studio","payload":)" + payload.dump() + "}");
    app.platform.postString(read[i]);
    auto answers = testing::answersFrom(app, from);
    // There is no ticking here: the save's answer and the read's answer are both present as soon
    // as the posts return.
    ASSERT_EQ(answers.size(), 2u) << read[i];
    EXPECT_EQ(answers[0], kSaved);
    // Position 0 from rfind means the answer starts with the prefix.
    ASSERT_EQ(answers[1].rfind(prefix[i], 0), 0u);
    // Dropping the prefix and the closing parenthesis leaves the JSON argument. For example,
    // "…resolve(4,{…})" becomes "{…}".
    EXPECT_EQ(testing::parsed(answers[1].substr(prefix[i].size(), answers[1].size() - prefix[i].size() - 1)), payload)
        << read[i];
  }
}

TEST(StudioSaves, QuittingWaitsForASaveInFlight) {
  testing::Watchdog dog(60s);
  TestApp app;
  app.start();
  json::Value payload = testing::validStudioPayload();
  app.platform.postString(R"({"command":"studio","payload":)" + payload.dump() + "}");
  // The quit is posted while the save may still be in flight.
  app.platform.postString(R"({"command":"quit"})");
  EXPECT_TRUE(app.platform.terminated);
  // Termination came only after the pending save finished, so none is left.
  EXPECT_FALSE(studioSavesPending(app.state));
  PixelPayload stored = readPixelPayload(parentDirectory(app.settingsPath()));
  ASSERT_TRUE(stored.Sprites);
  // 20 is the default sprite count of validStudioPayload, so this is the save posted above.
  EXPECT_EQ(stored.Sprites->size(), 20u);
}

}  // namespace
}  // namespace tavi
