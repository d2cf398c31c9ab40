// The fetcher thread: when it refreshes, how it stops, and the main thread
// using the manager while it does.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_panel.h"
#include "broadcast/fetcher.h"
#include "controls/controls.h"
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

// Every answer carries a message with RepeatLimit 3 and, from the builder, IntervalSeconds 60, so
// the whole loop ends long before a second claim could be due and exactly one Claim should succeed
// while the fetcher keeps storing fresh copies.
TEST(BroadcastFetcher, RefreshesAtOnceThenEveryPeriodWhileTheMainThreadClaims) {
  testing::Watchdog dog(60s);
  HttpsServer server([](Exchange& e) {
    auto m = testing::message(kIdA);
    m.RepeatLimit = 3;
    e.send(answer(200, testing::feedText(testing::feed(m))));
  });
  testing::TempDir dir;
  // Both the main and the fallback address point at the same local server, so any request either
  // way is counted.
  auto manager = NewBroadcastManager(dir.path(), "mac", {server.url(), server.url()});

  // A 20 ms period makes six requests arrive quickly; the other tests use the fetcher's default
  // period.
  BroadcastFetcher fetcher(manager, testing::testClient(), 20ms);
  ASSERT_TRUE(server.waitForRequests(1, 20s)) << "the first refresh comes at once";
  // The main thread's side of the lock, while refreshes keep storing.
  int claims = 0;
  // Polls every millisecond from this thread while the fetcher thread refreshes, so Peek, Current
  // and Claim race against stores.
  while (server.requestCount() < 6) {
    if (auto message = manager->Peek()) {
      EXPECT_TRUE(manager->Current(message->ID));
      // Only a true result is counted; later calls within the interval must return false.
      if (manager->Claim(message->ID)) ++claims;
    }
    std::this_thread::sleep_for(1ms);
  }
  fetcher.stop();
  EXPECT_FALSE(fetcher.running());
  EXPECT_EQ(claims, 1) << "the interval holds between claims";
  // Ten 20 ms periods pass after stop, so any further refresh would raise the count.
  std::size_t afterStop = server.requestCount();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.requestCount(), afterStop) << "no refresh after stop";
}

TEST(BroadcastFetcher, StopAbortsARefreshInFlight) {
  testing::Watchdog dog(30s);
  // The handler holds the connection open; pause returns as soon as the server's destructor sets
  // stopping, so teardown does not wait the full 600 s.
  HttpsServer stalled([](Exchange& e) { e.pause(600s); });
  testing::TempDir dir;
  auto manager = NewBroadcastManager(dir.path(), "mac", {stalled.url(), stalled.url()});
  BroadcastFetcher fetcher(manager, testing::testClient());
  ASSERT_TRUE(stalled.waitForRequests(1, 20s));
  auto start = std::chrono::steady_clock::now();
  fetcher.stop();
  EXPECT_LT(secondsSince(start), 2.0) << "stopping must not wait out the request's time limit";
  // One request means the fallback address, which is the same server, was never asked after the
  // stop.
  EXPECT_EQ(stalled.requestCount(), 1u) << "the fallback is not tried after a stop";
  // A second stop on an already stopped fetcher must return too.
  fetcher.stop();
}

TEST(BroadcastFetcher, StartUpStartsItAndStopJoinsIt) {
  testing::Watchdog dog(30s);
  HttpsServer server([](Exchange& e) { e.send(answer(404, "")); });
  testing::TestApp app;
  auto& s = app.state;
  s.build.ServiceURL = server.url();
  s.build.ServiceFallbackURL = server.url();
  s.build.FeedCAFile = testing::trustedAuthorityFile();
  // "*" bypasses any proxy from the environment, as testClient does.
  s.build.FeedNoProxy = "*";
  app.start();
  ASSERT_TRUE(s.broadcast.broadcastManager);
  ASSERT_TRUE(s.broadcast.broadcastFetcher);
  EXPECT_TRUE(s.broadcast.broadcastFetcher->running());
  EXPECT_TRUE(server.waitForRequests(1, 20s)) << "it asks the service it was built with";
  // The manager's file sits beside the settings file.
  EXPECT_EQ(s.broadcast.broadcastManager->Path(),
            joinPath(parentDirectory(s.settingsPath), "owner-broadcasts-v1.json"));
  auto start = std::chrono::steady_clock::now();
  stopMacBroadcast(s);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_FALSE(s.broadcast.broadcastFetcher);
  // stopMacBroadcast resets only the fetcher; the second call runs with no fetcher left.
  EXPECT_TRUE(s.broadcast.broadcastManager) << "the manager outlives its fetcher";
  stopMacBroadcast(s);
}

// The table shows the rule by cases: a last label of "invalid", in any case, with or without a
// trailing dot, port or user part, is a placeholder; "invalid" as a middle label, as part of a
// longer name, a ".test" host and the empty string are not.
TEST(BroadcastFetcher, PlaceholderAddressesAreNeverAskedForNorLookedUp) {
  struct Case {
    const char* url;
    bool placeholder;
  };
  for (const Case& c : std::initializer_list<Case>{{"https://tavi-service.example.invalid", true},
                                                   {"https://TAVI.EXAMPLE.INVALID/api/broadcast?platform=mac", true},
                                                   {"https://invalid", true},
                                                   {"https://user@a.invalid.:443/x", true},
                                                   {"https://a.invalid.example", false},
                                                   {"https://notinvalid", false},
                                                   {"https://service.test", false},
                                                   {"", false}}) {
    EXPECT_EQ(placeholderAddress(c.url), c.placeholder) << c.url;
  }

  // A proxy that only counts who connects and hangs up at once: were the
  // request made at all, libcurl would come here (to ask the proxy to reach
  // the host) instead of looking the name up itself.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  // Port 0 is left in addr, so bind takes any free port and getsockname reads back which one;
  // SOCK_NONBLOCK lets accept return at once so the thread can see done.
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
  std::thread proxy([&] {
    while (!done) {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        ++seen;
        ::close(fd);
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
  });
  // With https_proxy set and no_proxy cleared, libcurl would route any host through this listener,
  // and BroadcastClient{} sets no NoProxy of its own.
  std::string proxyURL = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  ::setenv("https_proxy", proxyURL.c_str(), 1);
  ::unsetenv("no_proxy");
  testing::TempDir dir;
  auto manager = NewBroadcastManager(dir.path(), "mac",
                                     {"https://tavi-service.example.invalid", "https://tavi-fallback.example.invalid"});
  EXPECT_FALSE(manager->Refresh(BroadcastClient{}));
  EXPECT_FALSE(broadcastGet("https://x.invalid/api/broadcast?platform=mac", BroadcastClient{}));
  // Refresh and broadcastGet must both refuse the placeholder before any connection is made.
  EXPECT_EQ(seen, 0) << "a placeholder reached the network";
  // The same proxy does see a real address asked for.
  EXPECT_FALSE(broadcastGet("https://service.test/api/broadcast?platform=mac", BroadcastClient{}));
  // The proxy hangs up, so the get fails, but one accepted connection proves the counter works.
  EXPECT_EQ(seen, 1);
  ::unsetenv("https_proxy");
  done = true;
  // The thread is joined before the listener it accepts on is closed.
  proxy.join();
  ::close(listener);

  // A build with placeholders for both addresses starts no fetcher at all.
  testing::TestApp app;
  app.state.build.ServiceURL = "https://tavi-service.example.invalid";
  app.state.build.ServiceFallbackURL = "https://tavi-fallback.example.invalid";
  app.start();
  EXPECT_TRUE(app.state.broadcast.broadcastManager) << "the page still reaches the manager";
  // Both addresses are placeholders, so the manager exists but no fetcher is started.
  EXPECT_FALSE(app.state.broadcast.broadcastFetcher);
  quit(app.state);
}

// Tests and fuzz targets never reach the network: the test program's own
// addresses start no fetcher, so nothing is looked up or asked for.
TEST(BroadcastFetcher, TheTestProgramStartsNone) {
  testing::TestApp app;
  EXPECT_TRUE(placeholderAddress(app.state.build.ServiceURL));
  EXPECT_TRUE(placeholderAddress(app.state.build.ServiceFallbackURL));
  app.start();
  // A hotkey press and three timer ticks still start no fetcher.
  app.platform.pressHotkey();
  app.platform.fireTimer(3, 0.04);
  EXPECT_TRUE(app.state.broadcast.broadcastManager);
  EXPECT_FALSE(app.state.broadcast.broadcastFetcher);
  quit(app.state);
}

}  // namespace
}  // namespace tavi
