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

void writeConfig(json::Writer& w, const Config& c) {
  w.beginObject();
  w.key("language").string(c.Language);
  w.key("sound").boolean(c.Sound);
  w.key("volume").integer(c.Volume);
  w.key("size").integer(c.Size);
  w.key("mischief").string(c.Mischief);
  w.key("min").integer(c.Min);
  w.key("max").integer(c.Max);
  w.key("follow").integer(c.Follow);
  w.key("enabled");
  json::writeBoolMap(w, c.Enabled);
  w.endObject();
}

bool readConfig(const json::Node& node, Config& out) {
  using json::Field;
  using json::Node;
  return json::decodeRecord(
      node, {
                Field{"language", [&](const Node& n) { return json::readString(n, out.Language); }},
                Field{"sound", [&](const Node& n) { return json::readBool(n, out.Sound); }},
                Field{"volume", [&](const Node& n) { return json::readInt(n, out.Volume); }},
                Field{"size", [&](const Node& n) { return json::readInt(n, out.Size); }},
                Field{"mischief", [&](const Node& n) { return json::readString(n, out.Mischief); }},
                Field{"min", [&](const Node& n) { return json::readInt(n, out.Min); }},
                Field{"max", [&](const Node& n) { return json::readInt(n, out.Max); }},
                Field{"follow", [&](const Node& n) { return json::readInt(n, out.Follow); }},
                Field{"enabled", [&](const Node& n) { return json::readBoolMap(n, out.Enabled); }},
            });
}

}  // namespace tavi
