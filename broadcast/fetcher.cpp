/*
 * Refreshes the manager on its own thread, once at start and then after each period-long wait on
 * the condition variable. stop sets the flag under the lock, cancels any request in flight, wakes
 * the wait and then joins the thread.
 */
#include "broadcast/fetcher.h"

#include <system_error>
#include <utility>

namespace tavi {

BroadcastFetcher::BroadcastFetcher(std::shared_ptr<BroadcastManager> manager, BroadcastClient client,
                                   std::chrono::milliseconds period)
    : manager_(std::move(manager)), client_(std::move(client)), period_(period) {
  // stop cancels through this token, so it must never be null.
  if (!client_.Cancel) client_.Cancel = std::make_shared<BroadcastCancel>();
  // libcurl's global set-up must be done before a second thread uses it.
  initHttpClient();
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
  }
}

BroadcastFetcher::~BroadcastFetcher() { stop(); }

void BroadcastFetcher::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  client_.Cancel->cancel();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BroadcastFetcher::run() {
  for (;;) {
    manager_->Refresh(client_);
    std::unique_lock<std::mutex> lock(mu_);
    if (wake_.wait_for(lock, period_, [this] { return stopping_; })) return;
  }
}

}  // namespace tavi
