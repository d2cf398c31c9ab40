// Placeholder until the studio lands: no studio work, no props, no reminders.
#include "studio/pixel_behavior.h"
#include "studio/pixel_cats.h"

namespace tavi {

// Clears the pixel preferences with null and zeroes both reminder timers, leaving no studio state.
void loadMacPixelCats(AppState& s) {
  setPixelPrefs(s, nullptr);
  s.waterElapsed = 0;
  s.breakElapsed = 0;
}
void tickPixelProps(AppState&) {}
// The caller's fallback note comes back unchanged, and reminders are always empty.
std::string pixelPersonalNote(AppState&, std::string fallback) { return fallback; }
std::string pixelReminder(AppState&, double) { return {}; }

}  // namespace tavi

#include "studio/pixel_store.h"

namespace tavi {

// Decoding always fails and leaves the payload untouched.
bool decodePixelPayload(const json::Node&, PixelPayload&) { return false; }
// Both members encode as null whatever the input, the same form as an absent payload.
std::string encodePixelPayload(const PixelPayload&) { return R"({"preferences":null,"sprites":null})"; }
Status pixelValidate(const std::optional<json::Value>&, const std::optional<std::vector<std::string>>&) {
  return Status::failure("invalid payload");
}
// Every save is refused with the validator's first message, so nothing reaches disk.
Status savePixelPayload(Random&, const std::string&, const std::optional<json::Value>&,
                        const std::optional<std::vector<std::string>>&) {
  return Status::failure("invalid payload");
}
std::string pixelDirectory(const std::string&) { return {}; }
PixelPayload readPixelPayload(const std::string&) { return {}; }

}  // namespace tavi
