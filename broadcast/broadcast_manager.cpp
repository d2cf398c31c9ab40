/*
 * Keeps the latest accepted broadcast feed and per-message receipts of showings, and decides which
 * message may be shown now. NewBroadcastManager loads the receipts file and disables the manager
 * on any fault in it. Refresh and Store replace the feed and stamp it with the monotonic clock.
 * Peek, Claim and Current judge the message against that stamp, the receipts and an estimate of
 * the service's clock. Claim updates the receipts under mu and hands the whole encoded map to a
 * writer thread, which replaces the file.
 */
#include "broadcast/broadcast_manager.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <utility>

#include "broadcast/broadcast_manager_api.h"
#include "core/files.h"
#include "core/text.h"

namespace tavi {
namespace {

// 300 seconds in nanoseconds. Once the last store is older than this, no message is eligible and
// none is current.
constexpr std::int64_t kFreshNanos = 300'000'000'000;
constexpr std::int64_t kNanosPerMilli = 1'000'000;
// A shown message's lifetime, cut short when the message expires sooner.
constexpr std::int64_t kShowingMS = 18'000;
// A file holding more receipts than this disables the manager. Claim trims the map it writes to
// kMaxKeptReceipts.
constexpr std::size_t kMaxLoadedReceipts = 1000;
constexpr std::size_t kMaxKeptReceipts = 64;
// A loadable file has at most 1000 receipts of some seventy bytes each; the
// limit leaves room for a hand-formatted one.
constexpr std::size_t kMaxReceiptsFileBytes = 256 * 1024;

// A receipt's members, in the order the file holds them.
constexpr json::RecordField<broadcastReceipt> kReceiptFields[] = {
    json::field<&broadcastReceipt::Count>("count"),
    json::field<&broadcastReceipt::Last>("last"),
};

// Receipts as the file holds them; nothing when the text is not such an
// object (the document "null" included).
std::optional<std::map<std::string, broadcastReceipt>> decodeReceipts(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc || doc->kind != json::Node::Kind::Object) return std::nullopt;
  std::map<std::string, broadcastReceipt> receipts;
  bool ok = true;
  // Every member is read even after one fails, but any failure discards the whole map. Keys are
  // checked later, in NewBroadcastManager.
  for (const auto& [id, member] : doc->members) {
    broadcastReceipt r;
    if (!json::readRecord(member, r, kReceiptFields)) ok = false;
    receipts[id] = r;
  }
  if (!ok) return std::nullopt;
  return receipts;
}

}  // namespace

std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string encodeReceipts(const std::map<std::string, broadcastReceipt>& receipts) {
  json::Writer w;
  w.beginObject();
  for (const auto& [id, r] : receipts) {
    w.key(id);
    json::writeRecord(w, r, kReceiptFields);
  }
  w.endObject();
  return w.take();
}

void tidyBroadcastReceipts(const std::string& directory) {
  constexpr std::string_view kPrefix = ".broadcast-";
  std::error_code ec;
  // With the error-code overload, an unreadable or missing directory yields no entries instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    std::string name = entry.path().filename().string();
    // Only the prefix followed by at least one character, all digits, is removed. For example,
    // ".broadcast-123" goes, while ".broadcast-" and ".broadcast-12a" stay.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    if (name.find_first_not_of("0123456789", kPrefix.size()) != std::string::npos) continue;
    removeStaleFile(entry.path().string());
  }
}

Status atomicBroadcastWrite(const std::string& path, std::string_view bytes) {
  if (auto made = makeDirectories(parentDirectory(path)); made.failed()) return made;
  // The parent directory is made first, so the first write into a new directory does not fail.
  return replaceFile(path, Temporary::unique(".broadcast-"), bytes);
}

BroadcastManager::BroadcastManager(std::string path_, std::string platform_, BroadcastService service_,
                                   MonotonicClock clock_)
    : path(std::move(path_)),
      platform(std::move(platform_)),
      service(std::move(service_)),
      clock(std::move(clock_)),
      receiptsWrite(atomicBroadcastWrite) {}

BroadcastManager::~BroadcastManager() {
  {
    std::lock_guard<std::mutex> lock(writeMu);
    // Setting the flag under writeMu means the writer cannot miss it between checking its wait
    // predicate and sleeping.
    stopWriting = true;
  }
  writeChanged.notify_all();
  // The writer returns only when nothing is pending, so text queued before destruction is still
  // written before the join returns.
  if (writer.joinable()) writer.join();
}

void BroadcastManager::SetReceiptsWrite(ReceiptsWrite write) {
  std::lock_guard<std::mutex> lock(writeMu);
  receiptsWrite = std::move(write);
}

void BroadcastManager::queueWrite(std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(writeMu);
    pendingWrite = std::move(bytes);
    // The thread starts lazily under writeMu, so two claims cannot start two writers.
    if (!writer.joinable()) writer = std::thread([this] { writeLoop(); });
  }
  writeChanged.notify_all();
}

void BroadcastManager::writeLoop() {
  std::unique_lock<std::mutex> lock(writeMu);
  for (;;) {
    writeChanged.wait(lock, [this] { return pendingWrite || stopWriting; });
    // What was claimed before the end is still written.
    if (!pendingWrite) return;
    std::string bytes = std::move(*pendingWrite);
    pendingWrite.reset();
    writing = true;
    // The write function is copied while locked, so SetReceiptsWrite cannot change the one in use.
    // The lock is then released, so claims can keep queueing while the disk is slow.
    ReceiptsWrite write = receiptsWrite;
    lock.unlock();
    bool failed = write(path, bytes).failed();
    if (failed) {
      // disabled is guarded by mu, which is taken here with writeMu released. This keeps the rule
      // that writeMu is never held while taking mu.
      std::lock_guard<std::mutex> manager(mu);
      disabled = true;
    }
    lock.lock();
    // writing stays true for the whole write, so Flush waits for the write to finish, not just for
    // the pending slot to empty.
    writing = false;
    writeChanged.notify_all();
  }
}

void BroadcastManager::Flush() {
  std::unique_lock<std::mutex> lock(writeMu);
  writeChanged.wait(lock, [this] { return !pendingWrite && !writing; });
}

std::shared_ptr<BroadcastManager> NewBroadcastManager(const std::string& directory, const std::string& platform,
                                                      BroadcastService service, MonotonicClock clock) {
  auto m = std::make_shared<BroadcastManager>(joinPath(directory, kReceiptsFileName), platform, std::move(service),
                                              std::move(clock));
  // A read error disables the manager. No file (an empty value) leaves it empty and enabled.
  auto text = readFileIfPresent(m->path, kMaxReceiptsFileBytes);
  if (!text.ok()) {
    m->disabled = true;
    return m;
  }
  if (!text.value()) return m;
  auto receipts = decodeReceipts(*text.value());
  if (!receipts || receipts->size() > kMaxLoadedReceipts) {
    m->disabled = true;
    // A well-formed but oversized map is still loaded, while the manager stays disabled.
    if (receipts) m->state = std::move(*receipts);
    return m;
  }
  m->state = std::move(*receipts);
  for (const auto& [id, r] : m->state) {
    // Each key must be a UUID, and each count and time must be non-negative. Any breach disables
    // the manager, but the receipts stay loaded.
    if (!uuidPattern.MatchString(id) || r.Count < 0 || r.Last < 0) m->disabled = true;
  }
  return m;
}

bool BroadcastManager::Refresh(const BroadcastClient& base) {
  // A failed fetch, a non-200 status, an undecodable body, or a feed Store rejects falls through
  // to the fallback. The result is false only when both addresses fail.
  for (const std::string* address : {&service.PrimaryURL, &service.FallbackURL}) {
    auto answer = broadcastGet(*address + "/api/broadcast?platform=" + platform, base);
    if (!answer || answer->Status != 200) continue;
    auto decoded = decodeBroadcastFeed(answer->Body);
    if (decoded && Store(*decoded)) return true;
  }
  return false;
}

bool BroadcastManager::Store(const broadcastFeed& next) {
  if (!acceptableFeed(next, platform)) return false;
  std::lock_guard<std::mutex> lock(mu);
  feed = next;
  // The feed is dated by the monotonic clock, so later service-time estimates do not move when the
  // wall clock changes.
  fetched = clock();
  return true;
}

bool BroadcastManager::freshLocked(std::int64_t now) const { return fetched && now - *fetched <= kFreshNanos; }

std::int64_t BroadcastManager::serverEstimateLocked(std::int64_t now) const {
  // Service time advanced by the monotonic time since the store. For example, ServerTime 1,000,000
  // ms stored at clock 0, then read at 5,000,000,000 ns, gives 1,005,000.
  return feed.ServerTime + (now - fetched.value_or(now)) / kNanosPerMilli;
}

std::optional<BroadcastMessage> BroadcastManager::eligibleLocked(std::int64_t now) const {
  // A now earlier than the fetch means the clock ran back, and is treated as having no fresh feed.
  if (disabled || !feed.Message || !fetched || now < *fetched || !freshLocked(now)) return std::nullopt;
  BroadcastMessage m = *feed.Message;
  std::int64_t t = serverEstimateLocked(now);
  broadcastReceipt receipt;
  if (auto it = state.find(m.ID); it != state.end()) receipt = it->second;
  if (m.ExpiresAt && *m.ExpiresAt <= t) return std::nullopt;
  if (m.RepeatLimit && receipt.Count >= *m.RepeatLimit) return std::nullopt;
  // Once shown, a message stays hidden while Last is ahead of the estimate or less than
  // IntervalSeconds behind it. For example, interval 60 and Last 1,000,000 hide it until the
  // estimate reaches 1,060,000.
  if (receipt.Count > 0 && (receipt.Last > t || t - receipt.Last < m.IntervalSeconds * 1000)) return std::nullopt;
  m.LifetimeMS = kShowingMS;
  // For example, expiry 5,000 ms after the estimate gives a 5,000 ms lifetime instead of 18,000.
  if (m.ExpiresAt && *m.ExpiresAt - t < kShowingMS) m.LifetimeMS = *m.ExpiresAt - t;
  return m;
}

std::optional<BroadcastMessage> BroadcastManager::Peek() {
  std::lock_guard<std::mutex> lock(mu);
  return eligibleLocked(clock());
}

std::optional<BroadcastMessage> BroadcastManager::Claim(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu);
  std::int64_t now = clock();
  auto message = eligibleLocked(now);
  if (!message || message->ID != id) return std::nullopt;
  // The update goes into a copy, which is encoded and queued before it replaces state.
  auto next = state;
  broadcastReceipt& r = next[id];
  // A count read from the file may already be the largest there is; it
  // stays there rather than wrap to a negative count the next start refuses.
  if (r.Count < std::numeric_limits<std::int64_t>::max()) ++r.Count;
  r.Last = serverEstimateLocked(now);
  // Past the limit, the receipt with the smallest Last is dropped, never the one just claimed.
  // Each claim removes at most one.
  if (next.size() > kMaxKeptReceipts) {
    auto oldest = next.end();
    for (auto it = next.begin(); it != next.end(); ++it) {
      if (it->first != id && (oldest == next.end() || it->second.Last < oldest->second.Last)) oldest = it;
    }
    if (oldest != next.end()) next.erase(oldest);
  }
  // Written off this (the main) thread: the file and its folder are
  // flushed to the disk, which may take long. A later claim's text holds
  // this one's, so the file never goes back.
  queueWrite(encodeReceipts(next));
  state = std::move(next);
  return message;
}

bool BroadcastManager::Current(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu);
  std::int64_t now = clock();
  // Unlike eligibility, this ignores receipts, disabled and the showing interval. It only asks
  // whether the message is still the fresh feed's and unexpired.
  if (!feed.Message || feed.Message->ID != id || !freshLocked(now)) return false;
  return !feed.Message->ExpiresAt || *feed.Message->ExpiresAt > serverEstimateLocked(now);
}

bool BroadcastManager::Disabled() {
  std::lock_guard<std::mutex> lock(mu);
  return disabled;
}

std::optional<BroadcastMessage> broadcastPeek(BroadcastManager* manager) {
  // A null manager has no message; broadcastClaim and broadcastCurrent treat null the same way.
  return manager ? manager->Peek() : std::nullopt;
}

std::optional<BroadcastMessage> broadcastClaim(BroadcastManager* manager, const std::string& id) {
  return manager ? manager->Claim(id) : std::nullopt;
}

bool broadcastCurrent(BroadcastManager* manager, const std::string& id) { return manager && manager->Current(id); }

}  // namespace tavi
