// The owner-broadcast feed and the receipts file. A feed that is accepted
// encodes and decodes to the same message; a receipts file that the manager
// accepts takes a showing, and the file written then is accepted again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "broadcast/broadcast_manager.h"
#include "broadcast/feeds.h"
#include "check.h"
#include "core/files.h"
#include "core/json.h"
#include "support/temp_dir.h"

namespace {

using namespace tavi;

constexpr std::int64_t kServerTime = 1'800'000'000'000;
constexpr char kID[] = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

bool sameMessage(const BroadcastMessage& a, const BroadcastMessage& b) {
  return a.ID == b.ID && a.Revision == b.Revision && a.Title == b.Title && a.Text == b.Text &&
         a.Platforms == b.Platforms && a.RepeatLimit == b.RepeatLimit && a.IntervalSeconds == b.IntervalSeconds &&
         a.ExpiresAt == b.ExpiresAt;
}

void checkFeed(std::string_view body) {
  auto feed = decodeBroadcastFeed(body);
  if (!feed || !acceptableFeed(*feed, "mac") || !feed->Message) return;
  json::Writer w;
  w.beginObject().key("schema").integer(feed->Schema).key("serverTime").integer(feed->ServerTime).key("message");
  writeBroadcastMessage(w, *feed->Message);
  w.endObject();
  auto again = decodeBroadcastFeed(w.text());
  FUZZ_CHECK(again && again->Message);
  FUZZ_CHECK(acceptableFeed(*again, "mac"));
  FUZZ_CHECK(sameMessage(*again->Message, *feed->Message));
}

void checkReceipts(std::string_view bytes) {
  static testing::TempDir dir;
  const std::string path = dir / std::string(kReceiptsFileName);
  FUZZ_CHECK(writeFile(path, bytes).ok());
  // Each input has managers of its own that store and claim at one reading,
  // so only the receipts in the input decide whether an interval has passed;
  // a clock moved on per input would run past the end of its count after a
  // hundred thousand inputs.
  auto clock = [] { return std::int64_t{5'000'000'000}; };
  auto manager = NewBroadcastManager(dir.path(), "mac", {}, clock);
  if (manager->Disabled()) return;

  const broadcastFeed feed = testing::feed(testing::message(kID), kServerTime);
  FUZZ_CHECK(manager->Store(feed));
  bool claimed = manager->Claim(kID).has_value();
  manager->Flush();
  FUZZ_CHECK(!manager->Disabled());
  if (!claimed) return;
  auto reloaded = NewBroadcastManager(dir.path(), "mac", {}, clock);
  FUZZ_CHECK(!reloaded->Disabled());
  auto text = readFile(path);
  FUZZ_CHECK(text.ok());
  // The showing was written down.
  FUZZ_CHECK(text.value().find(kID) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkFeed(bytes);
  checkReceipts(bytes);
  return 0;
}
