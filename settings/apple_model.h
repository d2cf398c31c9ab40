// The settings as the page's RPC calls exchange them: three volume levels and
// three temperaments as small numbers, delays and size under their own names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/json.h"
#include "core/status.h"

namespace tavi {

struct AppleSettings {
  std::string Language;
  bool Sound = false;
  std::int64_t Volume = 0;  // 30, 65 or 100
  std::int64_t SizeDip = 0;
  std::int64_t Mischief = 0;  // 0 calm, 1 playful, 2 extra
  std::int64_t MinDelaySeconds = 0;
  std::int64_t MaxDelaySeconds = 0;
  std::int64_t GrabSeconds = 0;
  std::optional<std::map<std::string, bool>> Activities;
};

AppleSettings appleFromConfig(const Config& c);
// Keys in field order, absent activities as null.
void writeAppleSettings(json::Writer& w, const AppleSettings& a);

struct AppleConversion {
  Config config;
  Status error;  // a decoding error, or the validation word of the converted record
};

// Decodes an AppleSettings document and maps it back onto the three levels
// a configuration may hold, over `current`: a field of the configuration that
// this model does not carry keeps its value there. The result is validated
// but not stored.
AppleConversion configFromApple(std::string_view raw, const Config& current);

}  // namespace tavi
