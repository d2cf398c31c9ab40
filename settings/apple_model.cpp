#include "settings/apple_model.h"

namespace tavi {
namespace {

bool readAppleSettings(const json::Node& node, AppleSettings& out) {
  using json::Field;
  using json::Node;
  return json::decodeRecord(
      node, {
                Field{"language", [&](const Node& n) { return json::readString(n, out.Language); }},
                Field{"sound", [&](const Node& n) { return json::readBool(n, out.Sound); }},
                Field{"volume", [&](const Node& n) { return json::readInt(n, out.Volume); }},
                Field{"size_dip", [&](const Node& n) { return json::readInt(n, out.SizeDip); }},
                Field{"mischief", [&](const Node& n) { return json::readInt(n, out.Mischief); }},
                Field{"min_delay_seconds", [&](const Node& n) { return json::readInt(n, out.MinDelaySeconds); }},
                Field{"max_delay_seconds", [&](const Node& n) { return json::readInt(n, out.MaxDelaySeconds); }},
                Field{"grab_seconds", [&](const Node& n) { return json::readInt(n, out.GrabSeconds); }},
                Field{"activities", [&](const Node& n) { return json::readBoolMap(n, out.Activities); }},
            });
}

}  // namespace

AppleSettings appleFromConfig(const Config& c) {
  AppleSettings a;
  a.Language = c.Language;
  a.Sound = c.Sound;
  a.Volume = c.Volume <= 25 ? 30 : c.Volume >= 85 ? 100 : 65;
  a.SizeDip = c.Size;
  a.Mischief = c.Mischief == "calm" ? 0 : c.Mischief == "extra" ? 2 : 1;
  a.MinDelaySeconds = c.Min;
  a.MaxDelaySeconds = c.Max;
  a.GrabSeconds = c.Follow;
  a.Activities = c.Enabled;
  return a;
}

void writeAppleSettings(json::Writer& w, const AppleSettings& a) {
  w.beginObject();
  w.key("language").string(a.Language);
  w.key("sound").boolean(a.Sound);
  w.key("volume").integer(a.Volume);
  w.key("size_dip").integer(a.SizeDip);
  w.key("mischief").integer(a.Mischief);
  w.key("min_delay_seconds").integer(a.MinDelaySeconds);
  w.key("max_delay_seconds").integer(a.MaxDelaySeconds);
  w.key("grab_seconds").integer(a.GrabSeconds);
  w.key("activities");
  json::writeBoolMap(w, a.Activities);
  w.endObject();
}

AppleConversion configFromApple(std::string_view raw) {
  auto doc = json::parse(raw);
  AppleSettings a;
  if (!doc) return {Config{}, Status::failure("invalid settings")};
  if (!readAppleSettings(*doc, a)) return {Config{}, Status::failure("invalid settings")};
  Config c;
  c.Language = a.Language;
  c.Sound = a.Sound;
  c.Size = a.SizeDip;
  c.Min = a.MinDelaySeconds;
  c.Max = a.MaxDelaySeconds;
  c.Follow = a.GrabSeconds;
  c.Enabled = a.Activities;
  c.Volume = a.Volume <= 30 ? 25 : a.Volume >= 100 ? 85 : 55;
  c.Mischief = a.Mischief == 0 ? "calm" : a.Mischief == 2 ? "extra" : "playful";
  Status valid = validate(c);
  return {std::move(c), std::move(valid)};
}

}  // namespace tavi
