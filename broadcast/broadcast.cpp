#include "broadcast/broadcast.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_manager_api.h"
#include "core/files.h"
#include "core/text.h"

namespace tavi {
namespace {

constexpr std::int64_t kMaxServiceTime = 4'102'444'800'000;  // 2100-01-01T00:00:00Z
constexpr std::int64_t kMinServiceTime = 1'577'836'800'000;  // 2020-01-01T00:00:00Z
constexpr std::int64_t kFreshNanos = 300'000'000'000;
constexpr std::int64_t kNanosPerMilli = 1'000'000;
constexpr std::int64_t kShowingMS = 18'000;
constexpr std::size_t kMaxLoadedReceipts = 1000;
constexpr std::size_t kMaxKeptReceipts = 64;

bool readOptionalInt(const json::Node& n, std::optional<std::int64_t>& out) {
  if (n.kind == json::Node::Kind::Null) {
    out.reset();
    return true;
  }
  std::int64_t v = 0;
  if (!json::readInt(n, v)) return false;
  out = v;
  return true;
}

bool decodeMessage(const json::Node& n, BroadcastMessage& m) {
  std::optional<std::vector<std::string>> platforms;
  bool ok = json::decodeRecord(
      n, {
             {"id", [&](const json::Node& v) { return json::readString(v, m.ID); }},
             {"revision", [&](const json::Node& v) { return json::readInt(v, m.Revision); }},
             {"title", [&](const json::Node& v) { return json::readString(v, m.Title); }},
             {"text", [&](const json::Node& v) { return json::readString(v, m.Text); }},
             {"platforms", [&](const json::Node& v) { return json::readStrings(v, platforms); }},
             {"repeatLimit", [&](const json::Node& v) { return readOptionalInt(v, m.RepeatLimit); }},
             {"intervalSeconds", [&](const json::Node& v) { return json::readInt(v, m.IntervalSeconds); }},
             {"expiresAt", [&](const json::Node& v) { return readOptionalInt(v, m.ExpiresAt); }},
             {"lifetimeMs", [&](const json::Node& v) { return json::readInt(v, m.LifetimeMS); }},
         });
  m.Platforms = platforms ? std::move(*platforms) : std::vector<std::string>{};
  return ok;
}

bool knownPlatform(const std::string& name) { return name == "windows" || name == "android" || name == "mac"; }

Status systemError(std::string_view op, const std::string& path, int err) {
  return Status::failure(std::string(op) + " " + path + ": " + std::strerror(err));
}

// Receipts as the file holds them; nothing when the text is not such an
// object (the document "null" included).
std::optional<std::map<std::string, broadcastReceipt>> decodeReceipts(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc || doc->kind != json::Node::Kind::Object) return std::nullopt;
  std::map<std::string, broadcastReceipt> receipts;
  bool ok = true;
  for (const auto& [id, member] : doc->members) {
    broadcastReceipt r;
    if (!json::decodeRecord(member, {
                                        {"count", [&](const json::Node& v) { return json::readInt(v, r.Count); }},
                                        {"last", [&](const json::Node& v) { return json::readInt(v, r.Last); }},
                                    })) {
      ok = false;
    }
    receipts[id] = r;
  }
  if (!ok) return std::nullopt;
  return receipts;
}

enum class FileRead { Read, Missing, Failed };

FileRead readWhole(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return FileRead::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return FileRead::Read;
}

}  // namespace

void writeBroadcastMessage(json::Writer& w, const BroadcastMessage& m) {
  w.beginObject();
  w.key("id").string(m.ID);
  w.key("revision").integer(m.Revision);
  w.key("title").string(m.Title);
  w.key("text").string(m.Text);
  w.key("platforms");
  if (m.Platforms.empty()) {
    w.null();
  } else {
    w.beginArray();
    for (const auto& p : m.Platforms) w.string(p);
    w.endArray();
  }
  w.key("repeatLimit");
  m.RepeatLimit ? w.integer(*m.RepeatLimit) : w.null();
  w.key("intervalSeconds").integer(m.IntervalSeconds);
  w.key("expiresAt");
  m.ExpiresAt ? w.integer(*m.ExpiresAt) : w.null();
  if (m.LifetimeMS != 0) w.key("lifetimeMs").integer(m.LifetimeMS);
  w.endObject();
}

bool validBroadcast(const std::optional<BroadcastMessage>& message, const std::string& platform,
                    std::int64_t serverTime) {
  if (!message) return true;
  const BroadcastMessage& m = *message;
  if (!uuidPattern.MatchString(m.ID)) return false;
  if (m.Revision < 1 || m.Revision > 1'000'000'000) return false;
  std::size_t title = codePointCount(m.Title);
  if (title < 1 || title > 80) return false;
  std::size_t text = codePointCount(m.Text);
  if (text < 1 || text > 500) return false;
  if (m.IntervalSeconds < 60 || m.IntervalSeconds > 604'800) return false;
  if (m.RepeatLimit && (*m.RepeatLimit < 1 || *m.RepeatLimit > 999'999)) return false;
  if (m.ExpiresAt && (*m.ExpiresAt <= serverTime || *m.ExpiresAt > kMaxServiceTime)) return false;
  bool mine = false;
  for (const auto& p : m.Platforms) {
    if (!knownPlatform(p)) return false;
    if (p == platform) mine = true;
  }
  return mine;
}

std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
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
                   if (v.kind == json::Node::Kind::Null) {
                     feed.Message.reset();
                     return true;
                   }
                   if (v.kind != json::Node::Kind::Object) return false;
                   BroadcastMessage m;
                   bool good = decodeMessage(v, m);
                   feed.Message = std::move(m);
                   return good;
                 }},
            });
  if (!ok) return std::nullopt;
  return feed;
}

bool acceptableFeed(const broadcastFeed& feed, const std::string& platform) {
  return feed.Schema == 1 && feed.ServerTime >= kMinServiceTime && feed.ServerTime <= kMaxServiceTime &&
         validBroadcast(feed.Message, platform, feed.ServerTime);
}

std::string encodeReceipts(const std::map<std::string, broadcastReceipt>& receipts) {
  json::Writer w;
  w.beginObject();
  for (const auto& [id, r] : receipts) {
    w.key(id).beginObject();
    w.key("count").integer(r.Count);
    w.key("last").integer(r.Last);
    w.endObject();
  }
  w.endObject();
  return w.take();
}

Status atomicBroadcastWrite(const std::string& path, std::string_view bytes) {
  std::string dir = parentDirectory(path);
  if (auto made = makeDirectories(dir); made.failed()) return made;

  std::string tmp;
  int fd = -1;
  try {
    std::random_device digits;
    for (int attempt = 0; attempt < 10000 && fd < 0; ++attempt) {
      tmp = joinPath(dir, ".broadcast-" + std::to_string(digits()));
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) return systemError("open", tmp, errno);
    }
  } catch (const std::exception& e) {
    return Status::failure(std::string("random: ") + e.what());
  }
  if (fd < 0) return Status::failure("open " + tmp + ": no unused name");

  struct RemoveTemporary {
    const std::string& name;
    ~RemoveTemporary() { ::unlink(name.c_str()); }
  } removeTemporary{tmp};

  (void)::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return systemError("write", tmp, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return systemError("close", tmp, errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return systemError("rename", tmp, errno);
  return {};
}

BroadcastManager::BroadcastManager(std::string path_, std::string platform_, BroadcastService service_,
                                   MonotonicClock clock_)
    : path(std::move(path_)), platform(std::move(platform_)), service(std::move(service_)), clock(std::move(clock_)) {}

std::shared_ptr<BroadcastManager> NewBroadcastManager(const std::string& directory, const std::string& platform,
                                                      BroadcastService service, MonotonicClock clock) {
  auto m = std::make_shared<BroadcastManager>(joinPath(directory, kReceiptsFileName), platform, std::move(service),
                                              std::move(clock));
  std::string text;
  switch (readWhole(m->path, text)) {
    case FileRead::Missing:
      return m;
    case FileRead::Failed:
      m->disabled = true;
      return m;
    case FileRead::Read:
      break;
  }
  auto receipts = decodeReceipts(text);
  if (!receipts || receipts->size() > kMaxLoadedReceipts) {
    m->disabled = true;
    if (receipts) m->state = std::move(*receipts);
    return m;
  }
  m->state = std::move(*receipts);
  for (const auto& [id, r] : m->state) {
    if (!uuidPattern.MatchString(id) || r.Count < 0 || r.Last < 0) m->disabled = true;
  }
  return m;
}

bool BroadcastManager::Refresh(const BroadcastClient& base) {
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
  fetched = clock();
  return true;
}

bool BroadcastManager::freshLocked(std::int64_t now) const {
  return fetched && now - *fetched <= kFreshNanos;
}

std::int64_t BroadcastManager::serverEstimateLocked(std::int64_t now) const {
  return feed.ServerTime + (now - fetched.value_or(now)) / kNanosPerMilli;
}

std::optional<BroadcastMessage> BroadcastManager::eligibleLocked(std::int64_t now) const {
  if (disabled || !feed.Message || !fetched || now < *fetched || !freshLocked(now)) return std::nullopt;
  BroadcastMessage m = *feed.Message;
  std::int64_t t = serverEstimateLocked(now);
  broadcastReceipt receipt;
  if (auto it = state.find(m.ID); it != state.end()) receipt = it->second;
  if (m.ExpiresAt && *m.ExpiresAt <= t) return std::nullopt;
  if (m.RepeatLimit && receipt.Count >= *m.RepeatLimit) return std::nullopt;
  if (receipt.Count > 0 && (receipt.Last > t || t - receipt.Last < m.IntervalSeconds * 1000)) return std::nullopt;
  m.LifetimeMS = kShowingMS;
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
  auto next = state;
  broadcastReceipt& r = next[id];
  // A count read from the file may already be the largest there is; it
  // stays there rather than wrap to a negative count the next start refuses.
  if (r.Count < std::numeric_limits<std::int64_t>::max()) ++r.Count;
  r.Last = serverEstimateLocked(now);
  if (next.size() > kMaxKeptReceipts) {
    auto oldest = next.end();
    for (auto it = next.begin(); it != next.end(); ++it) {
      if (it->first != id && (oldest == next.end() || it->second.Last < oldest->second.Last)) oldest = it;
    }
    if (oldest != next.end()) next.erase(oldest);
  }
  if (atomicBroadcastWrite(path, encodeReceipts(next)).failed()) {
    disabled = true;
    return std::nullopt;
  }
  state = std::move(next);
  return message;
}

bool BroadcastManager::Current(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu);
  std::int64_t now = clock();
  if (!feed.Message || feed.Message->ID != id || !freshLocked(now)) return false;
  return !feed.Message->ExpiresAt || *feed.Message->ExpiresAt > serverEstimateLocked(now);
}

bool BroadcastManager::Disabled() {
  std::lock_guard<std::mutex> lock(mu);
  return disabled;
}

std::optional<BroadcastMessage> broadcastPeek(BroadcastManager* manager) {
  return manager ? manager->Peek() : std::nullopt;
}

std::optional<BroadcastMessage> broadcastClaim(BroadcastManager* manager, const std::string& id) {
  return manager ? manager->Claim(id) : std::nullopt;
}

bool broadcastCurrent(BroadcastManager* manager, const std::string& id) {
  return manager && manager->Current(id);
}

}  // namespace tavi
