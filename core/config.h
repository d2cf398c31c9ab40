// The user's configuration: its record, defaults, the activity catalogue,
// validation, and the two geometric helpers that keep windows on screen.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/status.h"

namespace tavi {

struct Config {
  std::string Language;
  bool Sound = false;
  std::int64_t Volume = 0;
  std::int64_t Size = 0;
  std::string Mischief;
  std::int64_t Min = 0;
  std::int64_t Max = 0;
  std::int64_t Follow = 0;
  // Absent is not the same as empty: an absent map fails validation.
  std::optional<std::map<std::string, bool>> Enabled;

  bool operator==(const Config&) const = default;
};

// The catalogue in its fixed order; the random choice walks it in this order.
inline constexpr std::array<std::string_view, 17> activityKeys = {
    "roam", "mouse", "footprints", "notes", "photos", "yarn", "box",   "butterfly", "pounce",
    "tail", "roll",  "pet",        "sleep", "peek",   "push", "groom", "stretch"};

// The defaults of every field but `Enabled`.
extern const Config defaultConfig;

// What one field of the record accepts. The rules, in the order `validate`
// checks them, are also what the settings page is given (page/js/contract.js),
// so a field's accepted values are written down here alone.
struct ConfigRule {
  std::string_view key{};   // the settings file's member
  std::string_view word{};  // what `validate` answers when the field fails
  // A text field takes one of `texts`.
  std::string Config::*text = nullptr;
  std::span<const std::string_view> texts{};
  // A whole-number field takes one of `numbers`, or, without them, a value
  // from `low` to `high` that is not below the field `atLeast` names.
  std::int64_t Config::*number = nullptr;
  std::span<const std::int64_t> numbers{};
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::string_view atLeast{};
};

std::span<const ConfigRule> configRules();
// The rule of the member `key`, or null.
const ConfigRule* configRule(std::string_view key);
// Whether `c` passes one rule.
bool passes(const ConfigRule& rule, const Config& c);
// The settings file's members in the order the file holds them; the table
// drives reading and writing the file.
std::span<const json::RecordField<Config>> configFields();

// `defaultConfig` with a fresh map enabling every catalogue key.
Config materialiseDefaults();

// The page's language for a first start, before the user saved any: Persian
// for a Persian locale ("fa", "fa_IR.UTF-8"), English for any other.
std::string languageForLocale(std::string_view locale);

// True when the enabled map holds true for `key`.
bool isEnabled(const Config& c, std::string_view key);

// Nothing when `c` may be stored and used; otherwise the word of the first
// rule that fails ("language", "size", "volume", "mischief", "interval"),
// or "activities" when the enabled map is absent.
Status validate(const Config& c);
inline constexpr std::string_view kEnabledWord = "activities";

double clamp(double v, double lo, double hi);

struct Bounds {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  // Keeps a square of side `s` with lower-left corner (x, y) inside the
  // bounds; pins it to the left or bottom edge when it cannot fit.
  std::pair<double, double> Clip(double x, double y, double s) const;

  bool operator==(const Bounds&) const = default;
};

// The settings file's form of a configuration.
void writeConfig(json::Writer& w, const Config& c);
// Decodes a configuration from a parsed document into a zero record.
// Answers false when a member has the wrong type.
bool readConfig(const json::Node& node, Config& out);

}  // namespace tavi
