#include "core/config.h"

#include <algorithm>

namespace tavi {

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
  bool persian = locale.size() >= 2 && locale.substr(0, 2) == "fa" && (locale.size() == 2 || locale[2] == '_' ||
                                                                          locale[2] == '.' || locale[2] == '@' ||
                                                                          locale[2] == '-');
  return persian ? "fa" : "en";
}

bool isEnabled(const Config& c, std::string_view key) {
  if (!c.Enabled) return false;
  auto it = c.Enabled->find(std::string(key));
  return it != c.Enabled->end() && it->second;
}

Status validate(const Config& c) {
  if (c.Language != "fa" && c.Language != "en") return Status::failure("language");
  if (c.Size != 32 && c.Size != 48 && c.Size != 64) return Status::failure("size");
  if (c.Volume != 25 && c.Volume != 55 && c.Volume != 85) return Status::failure("volume");
  if (c.Mischief != "calm" && c.Mischief != "playful" && c.Mischief != "extra") return Status::failure("mischief");
  if (c.Min < 3 || c.Min > 300 || c.Max < c.Min || c.Max > 600 || c.Follow < 1 || c.Follow > 8) {
    return Status::failure("interval");
  }
  if (!c.Enabled) return Status::failure("activities");
  return {};
}

double clamp(double v, double lo, double hi) {
  if (lo > hi) return lo;
  return std::max(lo, std::min(hi, v));
}

std::pair<double, double> Bounds::Clip(double x, double y, double s) const {
  return {clamp(x, X, X + W - s), clamp(y, Y, Y + H - s)};
}

namespace {

// The settings file's members, in the order the file holds them.
constexpr json::RecordField<Config> kConfigFields[] = {
    json::field<&Config::Language>("language"),
    json::field<&Config::Sound>("sound"),
    json::field<&Config::Volume>("volume"),
    json::field<&Config::Size>("size"),
    json::field<&Config::Mischief>("mischief"),
    json::field<&Config::Min>("min"),
    json::field<&Config::Max>("max"),
    json::field<&Config::Follow>("follow"),
    json::field<&Config::Enabled>("enabled"),
};

}  // namespace

void writeConfig(json::Writer& w, const Config& c) { json::writeRecord(w, c, kConfigFields); }

bool readConfig(const json::Node& node, Config& out) { return json::readRecord(node, out, kConfigFields); }

}  // namespace tavi
