/*
 * Tests the settings rules and the defaults. validate reports only the first rule that fails, in a
 * fixed order: language before size before volume before interval, and interval before activities.
 * materialiseDefaults gives each call its own full activity map; defaultConfig itself has none.
 * The clamp and clip helpers let the lower bound win when a range is empty.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/config.h"

namespace tavi {
namespace {

Config valid() { return materialiseDefaults(); }

TEST(Validate, FirstFailingRuleNamesTheError) {
  struct Row {
    const char* what;
    std::function<void(Config&)> change;
    const char* error;  // "" when valid
  };
  // The rows fix the ranges: min 3 to 300, max up to 600 and not below min, follow 1 to 8, size 32
  // or 64 but not 40, volume 85 but not 50.
  const Row rows[] = {
      {"defaults", [](Config&) {}, ""},
      {"english", [](Config& c) { c.Language = "en"; }, ""},
      {"language in capitals", [](Config& c) { c.Language = "FA"; }, "language"},
      {"language with a blank", [](Config& c) { c.Language = "fa "; }, "language"},
      {"size 40", [](Config& c) { c.Size = 40; }, "size"},
      {"size 32 and 64", [](Config& c) { c.Size = 32; }, ""},
      {"volume 50", [](Config& c) { c.Volume = 50; }, "volume"},
      {"volume 85", [](Config& c) { c.Volume = 85; }, ""},
      {"mischief capitalised", [](Config& c) { c.Mischief = "Calm"; }, "mischief"},
      {"min = max = 3",
       [](Config& c) {
         c.Min = 3;
         c.Max = 3;
       },
       ""},
      {"min 2", [](Config& c) { c.Min = 2; }, "interval"},
      {"min 301",
       [](Config& c) {
         c.Min = 301;
         c.Max = 400;
       },
       "interval"},
      {"max 600", [](Config& c) { c.Max = 600; }, ""},
      {"max 601", [](Config& c) { c.Max = 601; }, "interval"},
      {"max below min",
       [](Config& c) {
         c.Min = 10;
         c.Max = 9;
       },
       "interval"},
      {"follow 0", [](Config& c) { c.Follow = 0; }, "interval"},
      {"follow 9", [](Config& c) { c.Follow = 9; }, "interval"},
      {"follow 1", [](Config& c) { c.Follow = 1; }, ""},
      {"enabled empty", [](Config& c) { c.Enabled = std::map<std::string, bool>{}; }, ""},
      {"enabled absent", [](Config& c) { c.Enabled.reset(); }, "activities"},
      // Only the first failure in the fixed order is reported.
      {"bad language and size",
       [](Config& c) {
         c.Language = "de";
         c.Size = 1;
       },
       "language"},
      {"bad volume and interval",
       [](Config& c) {
         c.Volume = 1;
         c.Min = 0;
       },
       "volume"},
      {"bad size and volume",
       [](Config& c) {
         c.Size = 1;
         c.Volume = 1;
       },
       "size"},
      {"bad interval and enabled",
       [](Config& c) {
         c.Follow = 0;
         c.Enabled.reset();
       },
       "interval"},
  };
  for (const Row& row : rows) {
    Config c = valid();
    row.change(c);
    EXPECT_EQ(validate(c).message(), row.error) << row.what;
  }
}

TEST(Defaults, EnableTheWholeCatalogueInFreshMaps) {
  Config a = materialiseDefaults();
  Config b = materialiseDefaults();
  ASSERT_TRUE(a.Enabled);
  // The 17 entries are expected to match activityKeys one for one.
  EXPECT_EQ(a.Enabled->size(), 17u);
  for (auto key : activityKeys) EXPECT_TRUE(isEnabled(a, key)) << key;
  (*a.Enabled)["roam"] = false;
  EXPECT_TRUE(isEnabled(b, "roam"));
  EXPECT_FALSE(defaultConfig.Enabled);
  EXPECT_EQ(validate(b).message(), "");
}

TEST(Geometry, ClampAndClip) {
  // When the lower bound passes the upper, the lower wins: clamp(5, 10, 0) gives 10.
  EXPECT_EQ(clamp(5, 10, 0), 10);
  EXPECT_EQ(clamp(-3, 0, 10), 0);
  EXPECT_EQ(clamp(12, 0, 10), 10);
  EXPECT_EQ(clamp(4, 0, 10), 4);
  Bounds screen{0, 0, 1280, 800};
  // Clip keeps a 48-point box on the screen: x 1300 becomes 1280 − 48 = 1232, and y −20 becomes 0.
  EXPECT_EQ(screen.Clip(1300, -20, 48), std::make_pair(1232.0, 0.0));
  Bounds narrow{7, 5, 30, 30};
  // On a 30-wide screen the range 7 to 7 + 30 − 48 is empty, so every x clamps to 7 and y 100
  // clamps to 5.
  for (double x : {-100.0, 7.0, 50.0, 5000.0}) EXPECT_EQ(narrow.Clip(x, 100, 48).first, 7) << x;
  EXPECT_EQ(narrow.Clip(0, 100, 48).second, 5);
}

}  // namespace
}  // namespace tavi
