/*
 * Holds the settings' defaults and the rules each setting must keep, and reads and writes settings
 * as one JSON record. Each rule reaches a Config member through a member pointer and allows either
 * listed values or a range, which may be floored by another member. validate stops at the first
 * failing rule and reports its word.
 */
#include "core/config.h"

#include <algorithm>

namespace tavi {

// Enabled is left unset here; materialiseDefaults adds one true entry per activity key.
const Config defaultConfig = [] {
  Config c;
  c.Language = "fa";
  c.Sound = true;
  c.Volume = 55;
  c.Size = 48;
  c.Mischief = "playful";
  c.Min = 10;
  c.Max = 25;
  c.Follow = 8;
  return c;
}();

Config materialiseDefaults() {
  Config c = defaultConfig;
  std::map<std::string, bool> enabled;
  for (auto key : activityKeys) enabled.emplace(std::string(key), true);
  c.Enabled = std::move(enabled);
  return c;
}

std::string languageForLocale(std::string_view locale) {
  // Persian only when "fa" ends the string or is followed by '_', '.', '@' or '-': "fa_IR.UTF-8"
  // gives "fa", and "fast" gives "en".
  bool persian = locale.size() >= 2 && locale.substr(0, 2) == "fa" &&
                 (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@' || locale[2] == '-');
  return persian ? "fa" : "en";
}

bool isEnabled(const Config& c, std::string_view key) {
  // A missing map and a key absent from it both count as disabled.
  if (!c.Enabled) return false;
  auto it = c.Enabled->find(std::string(key));
  return it != c.Enabled->end() && it->second;
}

namespace {

constexpr std::string_view kLanguages[] = {"fa", "en"};
constexpr std::int64_t kSizes[] = {32, 48, 64};
constexpr std::int64_t kVolumes[] = {25, 55, 85};
constexpr std::string_view kMischief[] = {"calm", "playful", "extra"};

// min, max and follow share the word "interval", so a failure among them reports the same word.
constexpr ConfigRule kConfigRules[] = {
    {.key = "language", .word = "language", .text = &Config::Language, .texts = kLanguages},
    {.key = "size", .word = "size", .number = &Config::Size, .numbers = kSizes},
    {.key = "volume", .word = "volume", .number = &Config::Volume, .numbers = kVolumes},
    {.key = "mischief", .word = "mischief", .text = &Config::Mischief, .texts = kMischief},
    {.key = "min", .word = "interval", .number = &Config::Min, .low = 3, .high = 300},
    {.key = "max", .word = "interval", .number = &Config::Max, .low = 3, .high = 600, .atLeast = "min"},
    {.key = "follow", .word = "interval", .number = &Config::Follow, .low = 1, .high = 8},
};

}  // namespace

std::span<const ConfigRule> configRules() { return kConfigRules; }

const ConfigRule* configRule(std::string_view key) {
  for (const ConfigRule& r : kConfigRules) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

bool passes(const ConfigRule& rule, const Config& c) {
  if (rule.text) {
    const std::string& v = c.*rule.text;
    return std::find(rule.texts.begin(), rule.texts.end(), v) != rule.texts.end();
  }
  if (!rule.number) return true;
  std::int64_t v = c.*rule.number;
  if (!rule.numbers.empty()) return std::find(rule.numbers.begin(), rule.numbers.end(), v) != rule.numbers.end();
  if (v < rule.low || v > rule.high) return false;
  // For max, atLeast names min: with min 10, a max of 8 fails even though it lies within 3 to 600.
  // A floor rule that is missing, or has no number, passes.
  if (rule.atLeast.empty()) return true;
  const ConfigRule* floor = configRule(rule.atLeast);
  return !floor || !floor->number || v >= c.*floor->number;
}

Status validate(const Config& c) {
  for (const ConfigRule& rule : kConfigRules) {
    if (!passes(rule, c)) return Status::failure(std::string(rule.word));
  }
  if (!c.Enabled) return Status::failure(std::string(kEnabledWord));
  return {};
}

double clamp(double v, double lo, double hi) {
  // With an empty range lo wins: a 340-wide panel on a 300-wide screen at X 0 gets hi -40, so the
  // result is 0.
  if (lo > hi) return lo;
  return std::max(lo, std::min(hi, v));
}

// Clamps the origin of a square of side s so the square stays inside: with W 100 and s 48, x stays
// within X to X + 52.
std::pair<double, double> Bounds::Clip(double x, double y, double s) const {
  return {clamp(x, X, X + W - s), clamp(y, Y, Y + H - s)};
}

namespace {

// The settings file's members, in the order the file holds them.
constexpr json::RecordField<Config> kConfigFields[] = {
    json::field<&Config::Language>("language"), json::field<&Config::Sound>("sound"),
    json::field<&Config::Volume>("volume"),     json::field<&Config::Size>("size"),
    json::field<&Config::Mischief>("mischief"), json::field<&Config::Min>("min"),
    json::field<&Config::Max>("max"),           json::field<&Config::Follow>("follow"),
    json::field<&Config::Enabled>("enabled"),
};

}  // namespace

std::span<const json::RecordField<Config>> configFields() { return kConfigFields; }

void writeConfig(json::Writer& w, const Config& c) { json::writeRecord(w, c, kConfigFields); }

bool readConfig(const json::Node& node, Config& out) { return json::readRecord(node, out, kConfigFields); }

}  // namespace tavi
