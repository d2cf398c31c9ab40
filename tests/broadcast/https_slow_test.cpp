// The refresh's time limit against servers that never finish: each case
// waits out the six seconds, so these run as their own test program.
#include <gtest/gtest.h>

#include <chrono>

#include "broadcast/broadcast_manager.h"
#include "feeds.h"
#include "https_server.h"
#include "support/temp_dir.h"
#include "watchdog.h"

namespace tavi {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::Exchange;
using testing::HttpsServer;
using testing::kIdA;
using testing::kIdB;

// Runs one refresh whose primary stalls while the fallback serves message B. It checks that the
// refresh lasted at least 5.9 s but under 15 s, that B was stored, and that the primary was asked
// exactly once, so it was not retried after being given up on.
void expectGivesUpInTimeAndFallsBack(HttpsServer::Handler slowPrimary) {
  testing::Watchdog dog(40s);
  HttpsServer primary(std::move(slowPrimary));
  HttpsServer fallback(
      [](Exchange& e) { e.send(answer(200, testing::feedText(testing::feed(testing::message(kIdB))))); });
  testing::TempDir dir;
  testing::FakeClock clock;
  auto m = NewBroadcastManager(dir.path(), "mac", {primary.url(), fallback.url()}, clock.fn());

  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(m->Refresh(testing::testClient()));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 5.9) << "the whole six seconds are allowed";
  EXPECT_LT(seconds, 15.0);
  auto message = m->Peek();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->ID, kIdB);
  EXPECT_EQ(primary.requestCount(), 1u);
}

TEST(BroadcastFetchTimeLimit, AServerThatNeverAnswers) {
  // Holds the connection open for ten minutes without sending a byte, far past the six-second
  // limit.
  expectGivesUpInTimeAndFallsBack([](Exchange& e) { e.pause(600s); });
}

TEST(BroadcastFetchTimeLimit, AServerThatSendsOneByteASecond) {
  std::string body = testing::feedText(testing::feed(testing::message(kIdA)));
  expectGivesUpInTimeAndFallsBack([body](Exchange& e) {
    std::string head = answer(200, body);
    // Trims the body off the full answer so that only the status line and headers go out at once.
    head.resize(head.size() - body.size());
    if (!e.send(head)) return;
    for (char c : body) {
      // A byte every second keeps the connection busy, so only a limit on the whole exchange can
      // end it; the loop stops as soon as a send or a pause reports failure.
      if (!e.send(std::string_view(&c, 1)) || !e.pause(1s)) return;
    }
  });
}

}  // namespace
}  // namespace tavi
