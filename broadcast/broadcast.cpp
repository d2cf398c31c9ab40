/*
 * Encodes, decodes and validates the service's broadcast feed. A body is parsed into schema,
 * server time and an optional message. The message's members are read and written through one
 * field table, so the decoder and the page encoder use the same names. acceptableFeed checks the
 * schema and the server-time range, then hands the message to validBroadcast. validBroadcast
 * bounds each member and requires the message to list this platform.
 */
#include "broadcast/broadcast.h"

#include <utility>

#include "broadcast/broadcast_manager.h"
#include "core/text.h"

namespace tavi {
namespace {

constexpr std::int64_t kMaxServiceTime = 4'102'444'800'000;  // 2100-01-01T00:00:00Z
constexpr std::int64_t kMinServiceTime = 1'577'836'800'000;  // 2020-01-01T00:00:00Z

// A message's members, in the order the page receives them.
constexpr json::RecordField<BroadcastMessage> kMessageFields[] = {
    json::field<&BroadcastMessage::ID>("id"),
    json::field<&BroadcastMessage::Revision>("revision"),
    json::field<&BroadcastMessage::Title>("title"),
    json::field<&BroadcastMessage::Text>("text"),
    json::field<&BroadcastMessage::Platforms>("platforms"),
    json::field<&BroadcastMessage::RepeatLimit>("repeatLimit"),
    json::field<&BroadcastMessage::IntervalSeconds>("intervalSeconds"),
    json::field<&BroadcastMessage::ExpiresAt>("expiresAt"),
    // Only a message being shown has a lifetime.
    json::field<&BroadcastMessage::LifetimeMS>("lifetimeMs", json::Omit::WhenZero),
};

// Any other name in a message's platform list rejects the whole message; it is not merely skipped.
bool knownPlatform(const std::string& name) { return name == "windows" || name == "android" || name == "mac"; }

}  // namespace

void writeBroadcastMessage(json::Writer& w, const BroadcastMessage& m) { json::writeRecord(w, m, kMessageFields); }

bool validBroadcast(const std::optional<BroadcastMessage>& message, const std::string& platform,
                    std::int64_t serverTime) {
  // An absent message is acceptable, so a feed whose message is null still passes.
  if (!message) return true;
  const BroadcastMessage& m = *message;
  if (!uuidPattern.MatchString(m.ID)) return false;
  if (m.Revision < 1 || m.Revision > 1'000'000'000) return false;
  // Lengths count code points, not bytes, so an 80-letter title of multibyte characters still
  // passes.
  std::size_t title = codePointCount(m.Title);
  if (title < 1 || title > 80) return false;
  std::size_t text = codePointCount(m.Text);
  if (text < 1 || text > 500) return false;
  if (m.IntervalSeconds < 60 || m.IntervalSeconds > 604'800) return false;
  if (m.RepeatLimit && (*m.RepeatLimit < 1 || *m.RepeatLimit > 999'999)) return false;
  // An expiry must lie after the same feed's service time; one equal to serverTime counts as
  // already expired.
  if (m.ExpiresAt && (*m.ExpiresAt <= serverTime || *m.ExpiresAt > kMaxServiceTime)) return false;
  bool mine = false;
  for (const auto& p : m.Platforms) {
    if (!knownPlatform(p)) return false;
    if (p == platform) mine = true;
  }
  // A message that lists only other platforms, or an empty list, is rejected.
  return mine;
}

std::optional<broadcastFeed> decodeBroadcastFeed(std::string_view body) {
  auto doc = json::parse(body);
  if (!doc) return std::nullopt;
  broadcastFeed feed;
  bool ok = json::decodeRecord(
      *doc, {
                {"schema", [&](const json::Node& v) { return json::readInt(v, feed.Schema); }},
                {"serverTime", [&](const json::Node& v) { return json::readInt(v, feed.ServerTime); }},
                {"message",
                 [&](const json::Node& v) {
                   // A null member clears any message and counts as read. Any kind other than null
                   // or object fails the whole feed.
                   if (v.kind == json::Node::Kind::Null) {
                     feed.Message.reset();
                     return true;
                   }
                   if (v.kind != json::Node::Kind::Object) return false;
                   BroadcastMessage m;
                   bool good = json::readRecord(v, m, kMessageFields);
                   // The message is stored even when a field failed to read, but the false result
                   // is passed up to decodeRecord, and the feed is then dropped.
                   feed.Message = std::move(m);
                   return good;
                 }},
            });
  if (!ok) return std::nullopt;
  return feed;
}

bool acceptableFeed(const broadcastFeed& feed, const std::string& platform) {
  // For example, ServerTime 0 fails the lower bound even with schema 1 and no message.
  return feed.Schema == 1 && feed.ServerTime >= kMinServiceTime && feed.ServerTime <= kMaxServiceTime &&
         validBroadcast(feed.Message, platform, feed.ServerTime);
}

}  // namespace tavi
