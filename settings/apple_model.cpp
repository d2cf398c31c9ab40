/*
 * Translates between the stored Config and the AppleSettings record the page's RPC calls exchange.
 * Writing and reading both walk kAppleSettingsFields, so keys match in each direction.
 * configFromApple parses the page's text, lays it over the configuration in force, and validates
 * the result.
 */
#include "settings/apple_model.h"

namespace tavi {
namespace {

// The page's settings record, members in the order the page receives them.
constexpr json::RecordField<AppleSettings> kAppleSettingsFields[] = {
    json::field<&AppleSettings::Language>("language"),
    json::field<&AppleSettings::Sound>("sound"),
    json::field<&AppleSettings::Volume>("volume"),
    json::field<&AppleSettings::SizeDip>("size_dip"),
    json::field<&AppleSettings::Mischief>("mischief"),
    json::field<&AppleSettings::MinDelaySeconds>("min_delay_seconds"),
    json::field<&AppleSettings::MaxDelaySeconds>("max_delay_seconds"),
    json::field<&AppleSettings::GrabSeconds>("grab_seconds"),
    json::field<&AppleSettings::Activities>("activities"),
};

bool readAppleSettings(const json::Node& node, AppleSettings& out) {
  return json::readRecord(node, out, kAppleSettingsFields);
}

}  // namespace

AppleSettings appleFromConfig(const Config& c) {
  AppleSettings a;
  a.Language = c.Language;
  a.Sound = c.Sound;
  // There are three buckets: 25 or below gives 30, 85 or above gives 100, and anything between
  // gives 65, so 50 becomes 65.
  a.Volume = c.Volume <= 25 ? 30 : c.Volume >= 85 ? 100 : 65;
  a.SizeDip = c.Size;
  // Any word other than calm or extra, including an empty one, becomes 1.
  a.Mischief = c.Mischief == "calm" ? 0 : c.Mischief == "extra" ? 2 : 1;
  a.MinDelaySeconds = c.Min;
  a.MaxDelaySeconds = c.Max;
  a.GrabSeconds = c.Follow;
  a.Activities = c.Enabled;
  return a;
}

void writeAppleSettings(json::Writer& w, const AppleSettings& a) { json::writeRecord(w, a, kAppleSettingsFields); }

AppleConversion configFromApple(std::string_view raw, const Config& current) {
  auto doc = json::parse(raw);
  AppleSettings a;
  // Both decoding failures return a blank Config rather than `current`, with the same message.
  if (!doc) return {Config{}, Status::failure("invalid settings")};
  if (!readAppleSettings(*doc, a)) return {Config{}, Status::failure("invalid settings")};
  // Starting from the configuration in force, a field of the record that
  // this model does not carry is kept, never zeroed by a save.
  Config c = current;
  c.Language = a.Language;
  c.Sound = a.Sound;
  c.Size = a.SizeDip;
  c.Min = a.MinDelaySeconds;
  c.Max = a.MaxDelaySeconds;
  c.Follow = a.GrabSeconds;
  c.Enabled = a.Activities;
  // This is not the exact inverse of appleFromConfig: a stored 50 goes out as 65 and comes back
  // from a save as 55.
  c.Volume = a.Volume <= 30 ? 25 : a.Volume >= 100 ? 85 : 55;
  c.Mischief = a.Mischief == 0 ? "calm" : a.Mischief == 2 ? "extra" : "playful";
  Status valid = validate(c);
  return {std::move(c), std::move(valid)};
}

}  // namespace tavi
