// The maker's owner broadcasts: one message, as the service sends it and the
// page receives it, and its validation. The manager that keeps the feed and
// the receipts is in broadcast_manager.h.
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

  bool operator==(const BroadcastMessage&) const = default;
};

// The message as the page receives it (members in field order, absent
// optionals as null, "lifetimeMs" left out when 0).
void writeBroadcastMessage(json::Writer& w, const BroadcastMessage& m);

// Whether `message` (which may be absent) is acceptable for `platform` at
// the service time `serverTime` (Unix milliseconds).
bool validBroadcast(const std::optional<BroadcastMessage>& message, const std::string& platform,
                    std::int64_t serverTime);

}  // namespace tavi
