// Personal notes in place of stock notes, and the water and break reminders.
#include <gtest/gtest.h>

#include <map>

#include "core/text.h"
#include "studio/pixel_behavior.h"
#include "studio/pixel_cats.h"
#include "studio_support.h"

namespace tavi {
namespace {

using testing::StudioApp;

const std::string kWater = "وقت نوشیدن یک جرعه آب است. / Time for water.";
const std::string kBreak = "وقت یک استراحت کوتاه است. / Time for a break.";

struct Reminder {
  long step;  // tick number, counted from 1
  std::string text;
};

// Calls the reminder `steps` times with 0.1-second frames, as the tick does
// while the pet runs, and lists what came out.
std::vector<Reminder> run(AppState& s, long steps) {
  std::vector<Reminder> out;
  for (long i = 1; i <= steps; ++i) {
    std::string text = pixelReminder(s, 0.1);
    if (!text.empty()) out.push_back({i, text});
  }
  return out;
}

TEST(PixelReminder, PeriodIsFiveTo240MinutesWithFractionsElseAnHour) {
  struct Case {
    json::Value minutes;
    double seconds;
  };
  const Case cases[] = {{5, 300},    {240, 14400}, {7.5, 450},      {4, 3600},
                        {241, 3600}, {"10", 3600}, {nullptr, 3600}, {true, 3600}};
  for (const Case& c : cases) {
    StudioApp app;
    json::Value prefs{{"water", true}, {"waterMinutes", c.minutes}};
    setPixelPrefs(app.state, prefs);
    auto fired = run(app.state, static_cast<long>(c.seconds * 10 * 2 + 20));
    ASSERT_EQ(fired.size(), 2u) << c.minutes.dump();
    // Due at the first 0.1-second step that reaches the period, each time
    // counted afresh from the previous reminder.
    EXPECT_NEAR(fired[0].step * 0.1, c.seconds, 0.1 + 1e-6) << c.minutes.dump();
    EXPECT_GE(fired[0].step * 0.1, c.seconds - 1e-6) << c.minutes.dump();
    EXPECT_NEAR((fired[1].step - fired[0].step) * 0.1, c.seconds, 0.1 + 1e-6) << c.minutes.dump();
    EXPECT_EQ(fired[0].text, kWater);
  }
}

TEST(PixelReminder, WaterThenBreakOneTickApartOverThreeHours) {
  StudioApp app;
  setPixelPrefs(app.state, json::Value{{"water", true}, {"breaks", true}, {"breakMinutes", 60}});
  auto fired = run(app.state, 3 * 36000 + 5);
  ASSERT_EQ(fired.size(), 6u);
  for (std::size_t i = 0; i < fired.size(); i += 2) {
    EXPECT_EQ(fired[i].text, kWater);
    EXPECT_EQ(fired[i + 1].text, kBreak);
    EXPECT_EQ(fired[i + 1].step, fired[i].step + 1);
    // Each hour counted afresh from the previous water reminder.
    long since = i == 0 ? 0 : fired[i - 2].step;
    EXPECT_NEAR((fired[i].step - since) * 0.1, 3600, 0.1 + 1e-6);
  }
}

TEST(PixelReminder, ClocksCountWhileAReminderIsOffAndRestartInFocus) {
  StudioApp app;
  // Only breaks, every 30 minutes: the water clock counts along anyway.
  setPixelPrefs(app.state, json::Value{{"breaks", true}, {"breakMinutes", 30}});
  auto fired = run(app.state, 36010);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].text, kBreak);
  setPixelPrefs(app.state, json::Value{{"water", true}, {"breaks", true}, {"breakMinutes", 30}});
  EXPECT_EQ(pixelReminder(app.state, 0.1), kWater);

  // Focus holds everything back and restarts both periods.
  run(app.state, 17000);
  setPixelPrefs(app.state, json::Value{{"water", true}, {"breaks", true}, {"breakMinutes", 30}, {"focus", true}});
  EXPECT_TRUE(run(app.state, 40000).empty());
  EXPECT_EQ(app.state.studio.waterElapsed, 0);
  EXPECT_EQ(app.state.studio.breakElapsed, 0);
  // "true" as text is not focus.
  setPixelPrefs(app.state, json::Value{{"water", true}, {"breaks", true}, {"breakMinutes", 30}, {"focus", "true"}});
  fired = run(app.state, 36010);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_NEAR(fired[0].step * 0.1, 1800, 0.1 + 1e-6);
  EXPECT_EQ(fired[0].text, kBreak);

  // Loading the preferences restarts the periods too.
  run(app.state, 17000);
  loadMacPixelCats(app.state);
  EXPECT_EQ(app.state.studio.waterElapsed, 0);
  EXPECT_EQ(app.state.studio.breakElapsed, 0);
}

TEST(PixelPersonalNote, StockNoteUnlessAUsableOwnNoteWinsTheCoinFlip) {
  struct Case {
    const char* what;
    json::Value prefs;
    std::map<std::string, int> roughly;  // shown text -> expected share of 1000
  };
  std::string long300;
  for (int i = 0; i < 300; ++i) long300 += (i < 280 ? "ب" : "x");
  const Case cases[] = {
      {"no preferences", nullptr, {{"stock", 1000}}},
      {"no notes", json::Value::object(), {{"stock", 1000}}},
      {"empty list", json::Value{{"notes", json::Value::array()}}, {{"stock", 1000}}},
      {"not a list", json::Value{{"notes", "mine"}}, {{"stock", 1000}}},
      {"numbers only", json::Value{{"notes", {1, 2}}}, {{"stock", 1000}}},
      {"blank only", json::Value{{"notes", {" \t\n\u3000 "}}}, {{"stock", 1000}}},
      {"one note, trimmed", json::Value{{"notes", {"  mine\n"}}}, {{"stock", 500}, {"mine", 500}}},
      {"two notes", json::Value{{"notes", json::Value::array({"a", "b"})}}, {{"stock", 500}, {"a", 250}, {"b", 250}}},
      // No second draw when the chosen element is unusable.
      {"mixed", json::Value{{"notes", {7, "a"}}}, {{"stock", 750}, {"a", 250}}},
      {"cut to 280 code points",
       json::Value{{"notes", {" " + long300}}},
       {{"stock", 500}, {long300.substr(0, 280 * 2), 500}}},
  };
  for (const Case& c : cases) {
    StudioApp app(11);
    setPixelPrefs(app.state, c.prefs);
    std::map<std::string, int> seen;
    for (int i = 0; i < 1000; ++i) ++seen[pixelPersonalNote(app.state, "stock")];
    std::size_t kinds = 0;
    for (const auto& [text, share] : c.roughly) {
      EXPECT_NEAR(seen[text], share, share == 1000 ? 0 : 60) << c.what << ": " << text;
      ++kinds;
    }
    EXPECT_EQ(seen.size(), kinds) << c.what;
  }
  EXPECT_EQ(codePointCount(long300.substr(0, 280 * 2)), 280u);
}

}  // namespace
}  // namespace tavi
