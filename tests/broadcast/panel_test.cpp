// The broadcast panel on the in-memory desktop: the manager runs on the
// desktop's clock, and feeds are stored directly instead of fetched.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_panel.h"
#include "core/files.h"
#include "feeds.h"
#include "studio/pixel_cats.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::kIdA;
using testing::kIdB;
using testing::kServerTime;

// Seconds the desktop clock moves per simulated frame, so 25 frames make one second; the timing
// checks below allow one extra frame on top of the 0.25-second check period.
constexpr double kFrame = 0.04;

// A started program with its pet running and the settings hidden, whose
// manager reads the desktop's clock and has no fetcher.
struct PanelApp {
  testing::TestApp app;
  // These references bind to members of app, so app has to stay declared first: members are
  // initialised in declaration order.
  AppState& s = app.state;
  HeadlessPlatform& p = app.platform;
  std::shared_ptr<BroadcastManager> manager;

  PanelApp() {
    app.start();
    stopMacBroadcast(s);
    // The clock turns the desktop's time in seconds into rounded nanoseconds, e.g. p.time 1.04
    // gives 1040000000. It captures the platform by reference, so the manager must not be asked
    // for the time once this PanelApp is gone.
    manager = NewBroadcastManager(parentDirectory(s.settingsPath), "mac", {},
                                  [&p = app.platform] { return std::llround(p.time * 1e9); });
    // The panel code reads the manager from the state, so storing it here is what makes the test's
    // manager the one that feeds the panel.
    s.broadcast.broadcastManager = manager;
    s.run.running = true;
    s.run.pausedForSettings = false;
    // A visible settings window keeps the panel away (see the table test below), so it is hidden
    // before any feed is stored.
    p.orderOut(s.page.settingsWindow);
  }

  std::string receiptsPath() const { return joinPath(parentDirectory(s.settingsPath), "owner-broadcasts-v1.json"); }
  // What the file holds once the claims so far are written.
  std::string receipts() const {
    // Receipts are written off the frame's path, so Flush waits for queued writes before the file
    // is read.
    manager->Flush();
    auto text = readFile(receiptsPath());
    // The marker lets a test tell that nothing was ever claimed, since a blocked panel writes no
    // file.
    return text.ok() ? text.value() : "<missing>";
  }

  // One frame of the timer, as far as broadcasts go.
  void frame() {
    // The clock moves before the tick, so each tick sees a time one frame later than the one
    // before.
    p.time += kFrame;
    tickMacBroadcast(s);
  }
  void run(double seconds) {
    // The end is fixed before the loop, so run(1) makes about 25 frames; floating-point sums of
    // 0.04 can add one more.
    for (double end = p.time + seconds; p.time < end;) frame();
  }
  // Runs frames until `done` holds; the time that took, or -1 after `limit`.
  double runUntil(const std::function<bool()>& done, double limit) {
    double start = p.time;
    while (!done()) {
      // The limit is checked before each frame, so the loop can overrun it by one frame before
      // giving up with -1.
      if (p.time - start > limit) return -1;
      frame();
    }
    // If done already holds, no frame runs and the result is 0, which the EXPECT_GT checks below
    // treat as a failure.
    return p.time - start;
  }
  // A panel reference of 0 means no panel is open.
  bool open() const { return s.broadcast.broadcastPanel != 0; }
};

std::vector<std::string> callsOn(const HeadlessPlatform& p, std::size_t from, Ref panel) {
  std::vector<std::string> out;
  std::string id = " " + std::to_string(panel);
  for (std::size_t i = from; i < p.calls.size(); ++i) {
    const std::string& c = p.calls[i];
    auto at = c.find(id);
    // The number must stand as a whole space-separated word: with panel 3, "close 3" and
    // "setFrameOrigin 3 455 160" match, but "close 30" does not, because the character after " 3"
    // is '0'.
    if (at != std::string::npos && (at + id.size() == c.size() || c[at + id.size()] == ' ')) out.push_back(c);
  }
  return out;
}

TEST(BroadcastPanel, OpensWithItsLayoutAndCountsTheShowingBeforeItIsSeen) {
  PanelApp a;
  auto m = testing::message();
  // The markup in title and text checks that both reach the layout unchanged, as plain text.
  m.Title = "<b>Hi</b> & bye";
  m.Text = "line one\n<i>line two</i>";
  ASSERT_TRUE(a.manager->Store(testing::feed(m)));
  // Only calls made from here on are examined, so the start-up calls are left out.
  std::size_t before = a.p.calls.size();
  a.frame();
  ASSERT_TRUE(a.open());
  Ref panel = a.s.broadcast.broadcastPanel;
  EXPECT_EQ(a.s.broadcast.broadcastShownID, kIdA);

  const BroadcastPanelLayout& options = a.p.object(panel).broadcast;
  // The frames stack upward in a 340 by 220 content area: button 10 to 42, text area 49 to 148,
  // title 153 to 181, heading 184 to 208. Text area and button both end at x 326, 14 short of the
  // right edge, matching the 14 left margin.
  EXPECT_EQ(describe({{0, 0}, options.ContentSize}), describe({{0, 0}, {340, 220}}));
  EXPECT_EQ(options.Background.R, 1.0);
  EXPECT_EQ(options.Background.G, 0.99);
  EXPECT_EQ(options.Background.B, 0.94);
  EXPECT_EQ(options.Background.A, 1.0);
  EXPECT_EQ(options.Level, 3);
  // U+2709, space, the two Persian words (U+0654 after the final heh), space,
  // the name in Persian script.
  EXPECT_EQ(options.Heading.Text,
            "\xe2\x9c\x89 \xd9\xbe\xdb\x8c\xd8\xa7\xd9\x85 \xd8\xb3\xd8\xa7\xd8\xb2\xd9\x86\xd8\xaf\xd9\x87\xd9\x94 "
            "\xd8\xaa\xd8\xa7\xd9\x88\xdb\x8c");
  EXPECT_EQ(describe(options.Heading.Frame), describe({{14, 184}, {305, 24}}));
  EXPECT_EQ(options.Heading.FontSize, 12);
  EXPECT_EQ(options.Title.Text, m.Title) << "plain text, as sent";
  EXPECT_EQ(describe(options.Title.Frame), describe({{14, 153}, {305, 28}}));
  EXPECT_EQ(options.Title.FontSize, 15);
  EXPECT_EQ(describe(options.TextAreaFrame), describe({{14, 49}, {312, 99}}));
  // The text frame uses the text area's own coordinates and is 20 narrower than it (292 against
  // 312).
  EXPECT_EQ(describe(options.TextFrame), describe({{0, 0}, {292, 99}}));
  EXPECT_EQ(options.Text, m.Text);
  EXPECT_EQ(options.TextFontSize, 13);
  EXPECT_EQ(describe(options.ButtonFrame), describe({{211, 10}, {115, 32}}));
  EXPECT_EQ(options.ButtonTitle, "\xd8\xa8\xd8\xa7\xd8\xb4\xd9\x87\xd8\x8c \xd8\xaf\xdb\x8c\xd8\xaf\xd9\x85");

  auto calls = callsOn(a.p, before, panel);
  // Exactly three calls: the panel is made, placed, then brought to the front, in that order.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "makeBroadcastPanel " + std::to_string(panel));
  EXPECT_EQ(calls[1].rfind("setFrameOrigin", 0), 0u);
  EXPECT_EQ(calls[2], "orderFrontRegardless " + std::to_string(panel));
  EXPECT_TRUE(a.p.isVisible(panel));
  // The count is 1 right after opening, which shows the claim was recorded when the panel was
  // shown.
  EXPECT_NE(a.receipts().find("\"count\":1"), std::string::npos) << a.receipts();

  // The button closes it; the same message waits out its interval.
  double claimedAt = a.p.time;
  before = a.p.calls.size();
  // This stands in for pressing the panel's button.
  a.p.delegate()->closeBroadcast();
  EXPECT_EQ(callsOn(a.p, before, panel),
            (std::vector<std::string>{"orderOut " + std::to_string(panel), "close " + std::to_string(panel),
                                      "release " + std::to_string(panel)}));
  EXPECT_FALSE(a.open());
  EXPECT_EQ(a.s.broadcast.broadcastShownID, "");
  // Closing does not claim again; the next showing waits for the message's interval, so the bounds
  // allow 60 seconds plus one 0.25-second check plus one frame.
  a.runUntil([&] { return a.open(); }, 120);
  EXPECT_GE(a.p.time - claimedAt, 60.0);
  EXPECT_LE(a.p.time - claimedAt, 60.0 + 0.25 + kFrame);
  // One live panel after reopening shows the first one was released, not leaked.
  EXPECT_EQ(a.p.liveObjects(HeadlessPlatform::Kind::BroadcastPanel), 1u);
}

TEST(BroadcastPanel, ClosesAtTheFirstCheckAfterItsLifetime) {
  struct Row {
    std::optional<std::int64_t> expiresAfterMS;
    double lifetime;
  };
  // With no expiry, or an expiry 60 seconds off, the panel lives 18 seconds. An expiry 5 seconds
  // off cuts it to 5, so the lifetime is the shorter of the two.
  for (const Row& row : std::vector<Row>{{std::nullopt, 18}, {60'000, 18}, {5'000, 5}}) {
    SCOPED_TRACE(row.lifetime);
    PanelApp a;
    auto m = testing::message();
    if (row.expiresAfterMS) m.ExpiresAt = kServerTime + *row.expiresAfterMS;
    ASSERT_TRUE(a.manager->Store(testing::feed(m)));
    tickMacBroadcast(a.s);  // at the moment the feed arrived
    ASSERT_TRUE(a.open());
    double shown = a.runUntil([&] { return !a.open(); }, 30);
    // The panel closes strictly after its lifetime, at the first check that falls later, which can
    // cost up to 0.25 seconds plus a frame.
    EXPECT_GT(shown, row.lifetime);
    EXPECT_LE(shown, row.lifetime + 0.25 + kFrame);
  }
}

TEST(BroadcastPanel, WhatKeepsAPanelAwayAndWhatClosesOne) {
  struct Row {
    const char* name;
    std::function<void(PanelApp&)> apply;
    bool blocksOpening;
    bool closesOpenPanel;
  };
  // blocksOpening means the condition stops a panel from appearing. closesOpenPanel means it also
  // shuts one that is already showing.
  std::vector<Row> rows = {
      {"settings window visible", [](PanelApp& a) { a.p.makeKeyAndOrderFront(a.s.page.settingsWindow); }, true, true},
      {"paused", [](PanelApp& a) { a.s.run.running = false; }, true, true},
      {"dragged", [](PanelApp& a) { a.s.shell.dragging = true; }, true, true},
      {"focus mode",
       [](PanelApp& a) {
         setPixelPrefs(a.s, json::Value{{"focus", true}});
       },
       true, true},
      {"focus as text is no focus",
       [](PanelApp& a) {
         // Only a boolean true turns on focus mode; the string "true" leaves it off.
         setPixelPrefs(a.s, json::Value{{"focus", "true"}});
       },
       false, false},
      {"a card open", [](PanelApp& a) { a.s.cards.mediaWindows.push_back(a.p.makeColorPanel({}, {})); }, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // The condition comes before the feed: after a second the panel is open only when nothing
      // blocks it, and while blocked no receipts file is written at all.
      PanelApp a;
      row.apply(a);
      ASSERT_TRUE(a.manager->Store(testing::feed()));
      a.run(1);
      EXPECT_EQ(a.open(), !row.blocksOpening);
      EXPECT_EQ(a.receipts() == "<missing>", row.blocksOpening) << "nothing is claimed while blocked";
    }
    {
      // The condition comes after the panel opened: within one check it closes only if the row
      // says so, and the claim already made stays counted.
      PanelApp a;
      ASSERT_TRUE(a.manager->Store(testing::feed()));
      a.frame();
      ASSERT_TRUE(a.open());
      row.apply(a);
      a.run(0.25 + kFrame);
      EXPECT_EQ(a.open(), !row.closesOpenPanel);
      EXPECT_NE(a.receipts().find("\"count\":1"), std::string::npos) << "the showing still counts";
    }
  }
}

TEST(BroadcastPanel, FollowsTheFeedAtTheNextCheck) {
  PanelApp a;
  ASSERT_TRUE(a.manager->Store(testing::feed()));
  a.frame();
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(a.manager->Store(testing::feed(std::nullopt)));
  // A result above 0 shows the panel was still open when the empty feed arrived and closed within
  // a second; a failure gives -1.
  EXPECT_GT(a.runUntil([&] { return !a.open(); }, 1), 0) << "a feed without a message closes it";

  ASSERT_TRUE(a.manager->Store(testing::feed(testing::message(kIdB))));
  a.runUntil([&] { return a.open(); }, 1);
  ASSERT_EQ(a.s.broadcast.broadcastShownID, kIdB);
  auto other = testing::message(kIdA);
  // A different message in the feed replaces the one showing, and the panel switches within a
  // second.
  other.RepeatLimit = 1;
  ASSERT_TRUE(a.manager->Store(testing::feed(other)));
  EXPECT_GT(a.runUntil([&] { return a.s.broadcast.broadcastShownID != kIdB; }, 1), 0) << "another message closes it";

  // A feed no refresh has renewed for over 300 seconds shows nothing.
  PanelApp stale;
  ASSERT_TRUE(stale.manager->Store(testing::feed()));
  // Pausing keeps the panel away while more than 300 seconds pass without a new Store, so the feed
  // is stale when the run resumes.
  stale.s.run.running = false;
  stale.run(300.1);
  stale.s.run.running = true;
  stale.run(1);
  EXPECT_FALSE(stale.open());
}

// The receipts are written after the showing began (off the frame's
// path), so a write that fails ends the showings of the run from then on.
TEST(BroadcastPanel, AFailedReceiptsWriteEndsTheShowingsOfTheRun) {
  PanelApp a;
  ASSERT_TRUE(a.manager->Store(testing::feed()));
  // A directory in place of the receipts file makes every receipts write fail.
  std::filesystem::create_directories(a.receiptsPath());
  a.run(1);
  // The panel still opens, because the write happens after the showing began.
  EXPECT_TRUE(a.open());
  // Flush waits for the failed write, so Disabled reflects its outcome.
  a.manager->Flush();
  EXPECT_TRUE(a.manager->Disabled());
  // Past the showing's lifetime and the message's interval.
  a.run(61);
  EXPECT_FALSE(a.open());
  // One creation over the whole 62 seconds shows nothing was offered after the failure.
  EXPECT_EQ(a.p.callsStartingWith("makeBroadcastPanel").size(), 1u) << "the disabled manager offers nothing more";
}

TEST(BroadcastPanel, PlacementBesideTheCat) {
  struct Row {
    const char* name;
    Bounds screen;
    Point pet;
    std::int64_t size;
    Point expected;
  };
  // Bounds are origin and size with y growing upward, and the panel is 340 by 220. It sits 12
  // above the cat (100 + 48 + 12 = 160) when it fits: 520 + 60 = 580, and 580 + 220 = 800 just
  // fits. Otherwise it goes 12 + 220 below the pet (521 − 232 = 289), clamped to the screen's
  // bottom (30 − 232 → 30). X follows the cat (600 gives 455), clamped to the edges (1280 − 340 =
  // 940), and to the left edge when the screen is narrower than the panel.
  std::vector<Row> rows = {
      {"above the cat", {0, 0, 1280, 800}, {600, 100}, 48, {455, 160}},
      {"below the cat near the top", {0, 0, 1280, 800}, {600, 700}, 48, {455, 468}},
      {"exactly fits above", {0, 0, 1280, 800}, {600, 520}, 48, {455, 580}},
      {"one point too high", {0, 0, 1280, 800}, {600, 521}, 48, {455, 289}},
      {"left edge", {0, 0, 1280, 800}, {50, 100}, 48, {0, 160}},
      {"right edge", {0, 0, 1280, 800}, {1250, 100}, 48, {940, 160}},
      {"screen narrower than the panel", {10, 0, 300, 800}, {100, 100}, 48, {10, 160}},
      {"screen lower than the panel", {0, 30, 1280, 200}, {600, 30}, 48, {455, 30}},
      {"bigger cat", {0, 40, 1280, 760}, {600, 40}, 128, {455, 180}},
  };
  PanelApp a;
  ASSERT_TRUE(a.manager->Store(testing::feed()));
  a.frame();
  ASSERT_TRUE(a.open());
  for (const auto& row : rows) {
    a.s.pet.screenBounds = row.screen;
    a.s.pet.petPos = row.pet;
    a.s.currentConfig.Size = row.size;
    // Placement is called directly, without a frame, so each row is placed exactly once.
    positionMacBroadcast(a.s);
    Point at = a.p.frame(a.s.broadcast.broadcastPanel).P;
    EXPECT_EQ(at.X, row.expected.X) << row.name;
    EXPECT_EQ(at.Y, row.expected.Y) << row.name;
  }
  // While open, it follows the cat at each check.
  a.s.pet.screenBounds = {0, 0, 1280, 800};
  a.s.currentConfig.Size = 48;
  a.s.pet.petPos = {300, 100};
  a.run(0.25 + kFrame);
  // The 145-point offset holds here too: a pet at 300 gives 155, just as 600 gives 455.
  EXPECT_EQ(a.p.frame(a.s.broadcast.broadcastPanel).P.X, 155);
}

}  // namespace
}  // namespace tavi
