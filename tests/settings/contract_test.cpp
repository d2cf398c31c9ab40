#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "core/desktop_prefs.h"
#include "core/files.h"
#include "settings/apple_model.h"
#include "settings/commands.h"
#include "settings/contract.h"
#include "settings/rpc.h"
#include "support/source_tree.h"

namespace tavi {
namespace {

// A configuration that passes and holds `value` in the member `rule` checks.
Config withValue(const ConfigRule& rule, std::int64_t value) {
  Config c = materialiseDefaults();
  c.*rule.number = value;
  // A field that may not fall below another is tried with that one at its
  // lowest, and one that others may not fall below with those at their highest.
  if (!rule.atLeast.empty()) c.*configRule(rule.atLeast)->number = configRule(rule.atLeast)->low;
  for (const ConfigRule& other : configRules()) {
    if (other.atLeast == rule.key) c.*other.number = other.high;
  }
  return c;
}

// What the page is told a field accepts is what validation accepts: each
// choice and each range's ends pass, the values just beyond fail with the
// rule's word.
TEST(Contract, ThePagesRangesAndChoicesAreWhatValidationAccepts) {
  json::Value contract = pageContract();
  const json::Value& config = contract["config"];
  for (const ConfigRule& rule : configRules()) {
    std::string key(rule.key);
    SCOPED_TRACE(key);
    if (rule.text) {
      ASSERT_TRUE(config["choices"].contains(key));
      for (const auto& choice : config["choices"][key]) {
        Config c = materialiseDefaults();
        c.*rule.text = choice.get<std::string>();
        EXPECT_TRUE(validate(c).ok()) << choice;
        c.*rule.text = choice.get<std::string>() + " ";
        EXPECT_EQ(validate(c).message(), rule.word);
      }
    } else if (config["choices"].contains(key)) {
      for (const auto& choice : config["choices"][key]) {
        std::int64_t v = choice.get<std::int64_t>();
        EXPECT_TRUE(validate(withValue(rule, v)).ok()) << v;
        for (std::int64_t near : {v - 1, v + 1}) {
          bool listed = false;
          for (const auto& other : config["choices"][key]) listed = listed || other.get<std::int64_t>() == near;
          if (!listed) {
            EXPECT_EQ(validate(withValue(rule, near)).message(), rule.word) << near;
          }
        }
      }
    } else {
      ASSERT_TRUE(config["ranges"].contains(key));
      std::int64_t low = config["ranges"][key]["low"].get<std::int64_t>();
      std::int64_t high = config["ranges"][key]["high"].get<std::int64_t>();
      EXPECT_TRUE(validate(withValue(rule, low)).ok()) << low;
      EXPECT_TRUE(validate(withValue(rule, high)).ok()) << high;
      EXPECT_EQ(validate(withValue(rule, low - 1)).message(), rule.word);
      EXPECT_EQ(validate(withValue(rule, high + 1)).message(), rule.word);
    }
  }
  // "max" may not fall below "min".
  Config c = materialiseDefaults();
  c.Min = 40;
  c.Max = 39;
  EXPECT_EQ(config["atLeast"]["max"], "min");
  EXPECT_EQ(validate(c).message(), "interval");
  EXPECT_EQ(config["defaults"]["language"], defaultConfig.Language);
  EXPECT_EQ(config["defaults"]["enabled"].size(), activityKeys.size());
}

TEST(Contract, DesktopPreferenceRangesAreTheOnesInForce) {
  json::Value ranges = pageContract()["desktopPrefs"]["ranges"];
  ASSERT_TRUE(ranges.contains("awayMinutes"));
  const struct {
    std::int64_t minutes;
    double seconds;
  } rows[] = {
      {ranges["awayMinutes"]["low"].get<std::int64_t>(), 60.0 * ranges["awayMinutes"]["low"].get<double>()},
      {ranges["awayMinutes"]["high"].get<std::int64_t>(), 60.0 * ranges["awayMinutes"]["high"].get<double>()},
      {ranges["awayMinutes"]["low"].get<std::int64_t>() - 1, 60.0 * DesktopPrefs{}.AwayMinutes},
      {ranges["awayMinutes"]["high"].get<std::int64_t>() + 1, 60.0 * DesktopPrefs{}.AwayMinutes},
  };
  for (const auto& row : rows) {
    DesktopPrefs p;
    p.AwayMinutes = row.minutes;
    EXPECT_EQ(awaySeconds(p), row.seconds) << row.minutes;
  }
}

// The contract's document names every command, resource and action the
// program answers, so a new one is not left undocumented.
TEST(Contract, TheDocumentNamesEveryCommandResourceAndAction) {
  auto doc = readFile(testing::locateFolder("TAVI_SOURCE_DIR", TAVI_TEST_SOURCE_DIR) + "/settings/PAGE_CONTRACT.md");
  ASSERT_TRUE(doc.ok());
  for (const auto& list : {pageCommands(), rpcResources(), appActions()}) {
    for (std::string_view name : list) {
      EXPECT_NE(doc.value().find("`" + std::string(name) + "`"), std::string::npos) << name;
    }
  }
}

// An RPC save changes what its document says and keeps every field of the
// configuration in force that the document does not carry: a save of the
// configuration as the page received it gives that configuration back, from
// any configuration in force.
TEST(Contract, AnRPCSaveStartsFromTheConfigurationInForce) {
  Config current;
  auto doc = json::parse(R"({"language":"en","sound":false,"volume":85,"size":64,"mischief":"calm",)"
                         R"("min":7,"max":70,"follow":2,"enabled":{"roam":true,"yarn":false}})");
  ASSERT_TRUE(doc && readConfig(*doc, current));
  ASSERT_TRUE(validate(current).ok());
  json::Writer w;
  writeAppleSettings(w, appleFromConfig(current));
  for (const Config& inForce : {current, materialiseDefaults(), Config{}}) {
    AppleConversion back = configFromApple(w.text(), inForce);
    ASSERT_TRUE(back.error.ok()) << back.error.message();
    EXPECT_EQ(back.config, current);
  }
}

}  // namespace
}  // namespace tavi
