// The maker's owner broadcasts: the feed, its validation, and the receipts of
// what this user was shown. The one object with a lock: `Refresh` runs on the
// fetcher thread, everything else on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavi {

struct BroadcastMessage {
  std::string ID;
  std::int64_t Revision = 0;
  std::string Title;
  std::string Text;
  std::vector<std::string> Platforms;
  std::optional<std::int64_t> RepeatLimit;
  std::int64_t IntervalSeconds = 0;
  std::optional<std::int64_t> ExpiresAt;
  std::int64_t LifetimeMS = 0;
};

// The message as the page receives it (members in field order, absent
// optionals as null, "lifetimeMs" left out when 0).
void writeBroadcastMessage(json::Writer& w, const BroadcastMessage& m);

class BroadcastManager;

// Whether `message` (which may be absent) is acceptable for `platform` at
// the service time `serverTime` (Unix milliseconds).
bool validBroadcast(const std::optional<BroadcastMessage>& message, const std::string& platform,
                    std::int64_t serverTime);

}  // namespace tavi
