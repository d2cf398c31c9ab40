// Tiny builders for broadcast messages, feeds and a clock tests can move.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "broadcast/broadcast_manager.h"
#include "core/json.h"

namespace tavi::testing {

inline constexpr char kIdA[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline constexpr char kIdB[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
inline constexpr std::int64_t kServerTime = 1'750'000'000'000;

inline BroadcastMessage message(std::string id = kIdA) {
  BroadcastMessage m;
  m.ID = std::move(id);
  m.Revision = 1;
  m.Title = "Hello";
  m.Text = "A word from the maker.";
  m.Platforms = {"mac"};
  m.IntervalSeconds = 60;
  return m;
}

inline broadcastFeed feed(std::optional<BroadcastMessage> m = message(), std::int64_t serverTime = kServerTime) {
  broadcastFeed f;
  f.Schema = 1;
  f.ServerTime = serverTime;
  f.Message = std::move(m);
  return f;
}

// The feed as the service would write it.
inline std::string feedText(const broadcastFeed& f) {
  json::Writer w;
  w.beginObject();
  w.key("schema").integer(f.Schema);
  w.key("serverTime").integer(f.ServerTime);
  w.key("message");
  if (f.Message) {
    writeBroadcastMessage(w, *f.Message);
  } else {
    w.null();
  }
  w.endObject();
  return w.take();
}

// Monotonic nanoseconds that only move when the test says so; the manager
// may read it from another thread.
struct FakeClock {
  std::shared_ptr<std::atomic<std::int64_t>> nanos = std::make_shared<std::atomic<std::int64_t>>(5'000'000'000);
  MonotonicClock fn() const {
    return [n = nanos] { return n->load(); };
  }
  void advanceMS(std::int64_t ms) { *nanos += ms * 1'000'000; }
  void advanceNanos(std::int64_t ns) { *nanos += ns; }
};

}  // namespace tavi::testing
