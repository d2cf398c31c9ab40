// The fetcher thread: when it refreshes, how it stops, and the main thread
// using the manager while it does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_panel.h"
#include "broadcast/fetcher.h"
#include "core/files.h"
#include "feeds.h"
#include "https_server.h"
#include "support/test_app.h"
#include "watchdog.h"

namespace tavi {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::Exchange;
using testing::HttpsServer;
using testing::kIdA;

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(BroadcastFetcher, RefreshesAtOnceThenEveryPeriodWhileTheMainThreadClaims) {
  testing::Watchdog dog(60s);
  HttpsServer server([](Exchange& e) {
    auto m = testing::message(kIdA);
    m.RepeatLimit = 3;
    e.send(answer(200, testing::feedText(testing::feed(m))));
  });
  testing::TempDir dir;
  auto manager = NewBroadcastManager(dir.path(), "mac", {server.url(), server.url()});

  BroadcastFetcher fetcher(manager, testing::testClient(), 20ms);
  ASSERT_TRUE(server.waitForRequests(1, 20s)) << "the first refresh comes at once";
  // The main thread's side of the lock, while refreshes keep storing.
  int claims = 0;
  while (server.requestCount() < 6) {
    if (auto message = manager->Peek()) {
      EXPECT_TRUE(manager->Current(message->ID));
      if (manager->Claim(message->ID)) ++claims;
    }
    std::this_thread::sleep_for(1ms);
  }
  fetcher.stop();
  EXPECT_FALSE(fetcher.running());
  EXPECT_EQ(claims, 1) << "the interval holds between claims";
  std::size_t afterStop = server.requestCount();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.requestCount(), afterStop) << "no refresh after stop";
}

TEST(BroadcastFetcher, StopAbortsARefreshInFlight) {
  testing::Watchdog dog(30s);
  HttpsServer stalled([](Exchange& e) { e.pause(600s); });
  testing::TempDir dir;
  auto manager = NewBroadcastManager(dir.path(), "mac", {stalled.url(), stalled.url()});
  BroadcastFetcher fetcher(manager, testing::testClient());
  ASSERT_TRUE(stalled.waitForRequests(1, 20s));
  auto start = std::chrono::steady_clock::now();
  fetcher.stop();
  EXPECT_LT(secondsSince(start), 2.0) << "stopping must not wait out the request's time limit";
  EXPECT_EQ(stalled.requestCount(), 1u) << "the fallback is not tried after a stop";
  fetcher.stop();
}

TEST(BroadcastFetcher, StartUpStartsItAndStopJoinsIt) {
  testing::Watchdog dog(30s);
  testing::TestApp app;
  app.start();
  auto& s = app.state;
  ASSERT_TRUE(s.broadcastManager);
  ASSERT_TRUE(s.broadcastFetcher);
  EXPECT_TRUE(s.broadcastFetcher->running());
  EXPECT_EQ(s.broadcastManager->Path(), joinPath(parentDirectory(s.settingsPath), "owner-broadcasts-v1.json"));
  auto start = std::chrono::steady_clock::now();
  stopMacBroadcast(s);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_FALSE(s.broadcastFetcher);
  EXPECT_TRUE(s.broadcastManager) << "the manager outlives its fetcher";
  stopMacBroadcast(s);
}

}  // namespace
}  // namespace tavi
