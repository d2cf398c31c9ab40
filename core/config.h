// The user's configuration: its record, defaults, the activity catalogue,
// validation, and the two geometric helpers that keep windows on screen.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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
    "roam", "mouse", "footprints", "notes", "photos", "yarn",  "box",   "butterfly", "pounce",
    "tail", "roll",  "pet",        "sleep", "peek",   "push",  "groom", "stretch"};

// The defaults of every field but `Enabled`.
extern const Config defaultConfig;

// `defaultConfig` with a fresh map enabling every catalogue key.
Config materialiseDefaults();

// The page's language for a first start, before the user saved any: Persian
// for a Persian locale ("fa", "fa_IR.UTF-8"), English for any other.
std::string languageForLocale(std::string_view locale);

// True when the enabled map holds true for `key`.
bool isEnabled(const Config& c, std::string_view key);

// Nothing when `c` may be stored and used; otherwise one of "language",
// "size", "volume", "mischief", "interval", "activities", the first that fails.
Status validate(const Config& c);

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
