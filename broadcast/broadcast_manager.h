// The broadcast manager in full: the feed it keeps, the receipts of what
// was shown, and the lock both threads share. The fetcher thread calls only
// `Refresh`; every other method runs on the main thread. Each public method
// takes the lock itself. The receipts reach the disk on a writer thread of
// the manager's own, so a showing never waits for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "broadcast/broadcast.h"
#include "broadcast/http_client.h"
#include "core/status.h"

namespace tavi {

// The document the service answers.
struct broadcastFeed {
  std::int64_t Schema = 0;
  std::int64_t ServerTime = 0;  // Unix milliseconds on the service's clock
  std::optional<BroadcastMessage> Message;
};

// What this user was shown of one message.
struct broadcastReceipt {
  std::int64_t Count = 0;
  std::int64_t Last = 0;  // server clock estimate at the last claim
};

// Monotonic time in nanoseconds; only differences matter. Must be safe to
// call from the fetcher thread.
using MonotonicClock = std::function<std::int64_t()>;
std::int64_t steadyNanoseconds();

// The two base addresses of the service (scheme and host, no path), tried
// in this order.
struct BroadcastService {
  std::string PrimaryURL;
  std::string FallbackURL;
};

inline constexpr std::string_view kReceiptsFileName = "owner-broadcasts-v1.json";

class BroadcastManager {
 public:
  BroadcastManager(std::string path, std::string platform, BroadcastService service, MonotonicClock clock);
  BroadcastManager(const BroadcastManager&) = delete;
  BroadcastManager& operator=(const BroadcastManager&) = delete;
  // Writes what is still waiting to be written first.
  ~BroadcastManager();

  // Fetches the feed from the primary, then the fallback address, and stores
  // the first acceptable one. True when a feed was stored.
  bool Refresh(const BroadcastClient& base);
  // Stores `feed` as a successful refresh would, when it is acceptable for
  // this platform (schema, service time, message). True when stored.
  bool Store(const broadcastFeed& feed);
  // The message that may be shown now; changes nothing.
  std::optional<BroadcastMessage> Peek();
  // Records one showing of `id` when it is the message eligible now. The
  // record is written to disk after the call returns, in the order of the
  // claims; a write that fails disables the manager.
  std::optional<BroadcastMessage> Claim(const std::string& id);
  // Waits until every claim so far is on disk, or its write failed.
  void Flush();
  // How the receipts file is written (`atomicBroadcastWrite`); tests slow
  // it down or make it fail. Before the first claim.
  using ReceiptsWrite = std::function<Status(const std::string& path, std::string_view bytes)>;
  void SetReceiptsWrite(ReceiptsWrite write);
  // Whether `id` is the fresh feed's unexpired message.
  bool Current(const std::string& id);

  bool Disabled();
  const std::string& Path() const { return path; }

 private:
  friend std::shared_ptr<BroadcastManager> NewBroadcastManager(const std::string&, const std::string&, BroadcastService,
                                                               MonotonicClock);

  // The caller holds `mu`.
  std::optional<BroadcastMessage> eligibleLocked(std::int64_t now) const;
  bool freshLocked(std::int64_t now) const;
  std::int64_t serverEstimateLocked(std::int64_t now) const;
  // Hands the receipts text to the writer thread, started on first use.
  void queueWrite(std::string bytes);
  void writeLoop();

  std::mutex mu;
  const std::string path;
  const std::string platform;
  const BroadcastService service;
  const MonotonicClock clock;
  // Guarded by `mu`.
  std::map<std::string, broadcastReceipt> state;
  bool disabled = false;
  broadcastFeed feed;
  std::optional<std::int64_t> fetched;  // clock reading at the last store

  // The writer's side; `writeMu` is taken after `mu` or alone, never before.
  std::mutex writeMu;
  std::condition_variable writeChanged;
  ReceiptsWrite receiptsWrite;
  // Guarded by `writeMu`. Only the newest text waits: it holds every
  // earlier claim too.
  std::optional<std::string> pendingWrite;
  bool writing = false;
  bool stopWriting = false;
  std::thread writer;
};

// A manager for the receipts file in `directory`. Never fails: any fault of
// the receipts file leaves the manager disabled.
std::shared_ptr<BroadcastManager> NewBroadcastManager(const std::string& directory, const std::string& platform,
                                                      BroadcastService service = {},
                                                      MonotonicClock clock = steadyNanoseconds);

// The feed as the service sent it (unknown members ignored); nothing when
// the text is not a feed.
std::optional<broadcastFeed> decodeBroadcastFeed(std::string_view body);
// Schema, service time and message checks of an answer.
bool acceptableFeed(const broadcastFeed& feed, const std::string& platform);

// Receipts file text: compact, members in key order.
std::string encodeReceipts(const std::map<std::string, broadcastReceipt>& receipts);

// Removes the ".broadcast-<digits>" temporaries that writes killed before
// their rename left in `directory`. For start-up, before any claim.
void tidyBroadcastReceipts(const std::string& directory);

// Replaces the file at `path` with `bytes` in one step through an exclusive
// ".broadcast-<digits>" file beside it, which never outlives the call.
Status atomicBroadcastWrite(const std::string& path, std::string_view bytes);

}  // namespace tavi
