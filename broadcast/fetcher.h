// The broadcast fetcher: a thread of its own that refreshes the manager at
// once and then every period until stopped. It touches nothing but the
// manager (which has its own lock), never the platform or the program state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "broadcast/broadcast_manager.h"
#include "broadcast/http_client.h"

namespace tavi {

inline constexpr std::chrono::milliseconds kBroadcastPeriod = std::chrono::seconds(120);

class BroadcastFetcher {
 public:
  // Starts the thread. Without a thread (the system refused one) the
  // fetcher simply never refreshes.
  BroadcastFetcher(std::shared_ptr<BroadcastManager> manager, BroadcastClient client,
                   std::chrono::milliseconds period = kBroadcastPeriod);
  ~BroadcastFetcher();
  BroadcastFetcher(const BroadcastFetcher&) = delete;
  BroadcastFetcher& operator=(const BroadcastFetcher&) = delete;

  // Aborts a refresh in flight, ends the thread and waits for it. Main
  // thread only; further calls do nothing.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  std::shared_ptr<BroadcastManager> manager_;
  BroadcastClient client_;
  std::chrono::milliseconds period_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tavi
