// Refresh against real HTTPS servers on the loopback address, with the test
// authority as the only one trusted.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>

#include "broadcast/broadcast_manager.h"
#include "feeds.h"
#include "https_server.h"
#include "support/temp_dir.h"
#include "watchdog.h"

namespace tavi {
namespace {

using testing::answer;
using testing::Exchange;
using testing::FakeClock;
using testing::HttpsServer;
using testing::Identity;
using testing::kIdA;
using testing::kIdB;
using testing::TempDir;
using testing::testClient;
using testing::Watchdog;

// Nothing listens on port 1, so connecting fails at once.
constexpr char kUnreachable[] = "https://127.0.0.1:1";

// The handler captures status, body and headers by value, so it stays valid after the caller's
// strings are gone, and it gives every request the same answer.
HttpsServer::Handler serve(int status, std::string body, std::string headers = "") {
  return [=](Exchange& e) { e.send(answer(status, body, headers)); };
}

std::string validFeedText(const char* id = kIdA) { return testing::feedText(testing::feed(testing::message(id))); }

// A valid feed padded with JSON white space to exactly `size` bytes.
std::string paddedFeedText(std::size_t size) {
  // Assumes `size` is at least the feed's own length; otherwise `size - text.size()` wraps around.
  std::string text = validFeedText();
  // The spaces go before the last character, the closing brace, so a 300-byte feed padded to 16384
  // gets 16084 spaces and stays valid JSON.
  text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

// Each test gets its own fake clock and directory, so stored feeds and receipts never leak between
// managers.
struct Fetch {
  FakeClock clock;
  TempDir dir;
  std::shared_ptr<BroadcastManager> manager(const std::string& primary, const std::string& fallback) {
    return NewBroadcastManager(dir.path(), "mac", BroadcastService{primary, fallback}, clock.fn());
  }
};

std::string peekedID(BroadcastManager& m) {
  auto message = m.Peek();
  return message ? message->ID : "";
}

// Splits a raw request head into its request line and a header map, dropping any trailing CR and
// stopping at the first empty line. A repeated name keeps its last value. A line without a colon
// becomes a key equal to the whole line, with the whole line as its value, because `npos + 1`
// wraps to 0.
std::map<std::string, std::string> headerLines(const std::string& head, std::string& requestLine) {
  std::map<std::string, std::string> headers;
  std::istringstream in(head);
  std::getline(in, requestLine);
  if (!requestLine.empty() && requestLine.back() == '\r') requestLine.pop_back();
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    auto colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    headers[line.substr(0, colon)] = value;
  }
  return headers;
}

TEST(BroadcastFetch, StoresAValidFeedFetchedWithExactlyTheFeedHeaders) {
  Watchdog dog(std::chrono::seconds(30));
  HttpsServer server(serve(200, validFeedText()));
  Fetch f;
  auto m = f.manager(server.url(), kUnreachable);
  ASSERT_TRUE(m->Refresh(testClient()));
  EXPECT_EQ(peekedID(*m), kIdA);
  EXPECT_TRUE(m->Current(kIdA));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string requestLine;
  auto headers = headerLines(requests[0], requestLine);
  EXPECT_EQ(requestLine, "GET /api/broadcast?platform=mac HTTP/1.1");
  // Comparing the whole map proves that no header beyond these three is sent.
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Host", "127.0.0.1:" + std::to_string(server.port())},
                                                         {"Accept", "application/json"},
                                                         {"Cache-Control", "no-cache"}}));
}

TEST(BroadcastFetch, AFeedWithoutAMessageReplacesTheMessage) {
  Watchdog dog(std::chrono::seconds(30));
  std::atomic<int> served{0};
  HttpsServer server([&](Exchange& e) {
    // The first request gets message A and every later one a feed with no message, so the second
    // refresh must clear A.
    auto text = served++ == 0 ? validFeedText() : testing::feedText(testing::feed(std::nullopt));
    e.send(answer(200, text));
  });
  Fetch f;
  auto m = f.manager(server.url(), kUnreachable);
  ASSERT_TRUE(m->Refresh(testClient()));
  EXPECT_TRUE(m->Current(kIdA));
  ASSERT_TRUE(m->Refresh(testClient()));
  EXPECT_FALSE(m->Current(kIdA));
  EXPECT_EQ(peekedID(*m), "");
}

TEST(BroadcastFetch, ABodyOfExactly16384BytesIsAccepted) {
  Watchdog dog(std::chrono::seconds(30));
  std::string body = paddedFeedText(16384);
  ASSERT_EQ(body.size(), 16384u);
  HttpsServer withLength(serve(200, body));
  // With no Content-Length the body ends only when the connection closes, so the client has to
  // count the bytes itself.
  HttpsServer withoutLength([&](Exchange& e) { e.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body); });
  // The same 16384-byte limit is checked with the length known up front and with it unknown.
  for (HttpsServer* server : {&withLength, &withoutLength}) {
    Fetch f;
    auto m = f.manager(server->url(), kUnreachable);
    EXPECT_TRUE(m->Refresh(testClient()));
    EXPECT_EQ(peekedID(*m), kIdA);
  }
}

// Each row's primary address fails in its own way; the fallback's feed
// (message B) must then be the one stored.
TEST(BroadcastFetch, APrimaryThatFailsLeadsToTheFallback) {
  Watchdog dog(std::chrono::seconds(60));
  HttpsServer fallback(serve(200, validFeedText(kIdB)));
  // Where the redirect points: following it would store message A.
  HttpsServer target(serve(200, validFeedText(kIdA)));
  // One byte over the 16384 that the previous test accepts.
  std::string oversize = paddedFeedText(16385);

  struct Row {
    const char* name;
    HttpsServer::Handler handler;
    // Rows that leave this out use the server's ordinary loopback certificate.
    Identity identity = Identity::Loopback;
  };
  std::vector<Row> rows = {
      {"301 redirect",
       serve(301, validFeedText(kIdA), "Location: " + target.url() + "/api/broadcast?platform=mac\r\n")},
      {"status 500", serve(500, validFeedText(kIdA))},
      {"status 203", serve(203, validFeedText(kIdA))},
      {"body of 16385 bytes", serve(200, oversize)},
      {"body of 16385 bytes without a length",
       [&](Exchange& e) { e.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + oversize); }},
      {"invalid JSON", serve(200, "{\"schema\":1,")},
      {"schema 2", serve(200, testing::feedText([] {
                           auto f = testing::feed(testing::message(kIdA));
                           f.Schema = 2;
                           return f;
                         }()))},
      {"service time before 2020",
       serve(200, testing::feedText(testing::feed(testing::message(kIdA), 1'577'836'799'999)))},
      {"invalid message", serve(200, testing::feedText(testing::feed([] {
                                  auto m = testing::message(kIdA);
                                  m.Revision = 0;
                                  return m;
                                }())))},
      {"certificate for another host", serve(200, validFeedText(kIdA)), Identity::WrongHost},
      {"certificate from an unknown authority", serve(200, validFeedText(kIdA)), Identity::UnknownIssuer},
      {"plain http address", serve(200, validFeedText(kIdA)), Identity::PlainHTTP},
  };
  // Each row gets a fresh primary and manager. The fallback and the redirect target live across
  // all rows, so the target's count covers every row.
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    HttpsServer primary(row.handler, row.identity);
    Fetch f;
    auto m = f.manager(primary.url(), fallback.url());
    EXPECT_TRUE(m->Refresh(testClient()));
    EXPECT_EQ(peekedID(*m), kIdB);
    if (row.identity == Identity::PlainHTTP) {
      // With a plain http address the client must refuse before sending any request.
      EXPECT_EQ(primary.requestCount(), 0u) << "never asked without TLS";
    }
  }
  EXPECT_EQ(target.requestCount(), 0u) << "a redirect must never be followed";
}

TEST(BroadcastFetch, WhenBothAddressesFailThePreviousFeedStays) {
  Watchdog dog(std::chrono::seconds(30));
  HttpsServer failing(serve(500, validFeedText(kIdB)));
  Fetch f;
  auto m = f.manager(failing.url(), kUnreachable);
  // The feed stored directly is stamped at the fake clock's time; the clock then moves 200 s
  // before the failing refresh.
  ASSERT_TRUE(m->Store(testing::feed(testing::message(kIdA))));
  f.clock.advanceMS(200'000);
  EXPECT_FALSE(m->Refresh(testClient()));
  // The unreachable fallback never reaches this server, so the single request is the primary's one
  // attempt.
  EXPECT_EQ(failing.requestCount(), 1u);
  EXPECT_EQ(peekedID(*m), kIdA);
  // The kept feed still ages from its own fetch.
  f.clock.advanceMS(100'001);
  EXPECT_EQ(peekedID(*m), "");
}

// A server that never stops sending header or trailer lines: the client must
// give up after a bounded number of bytes rather than keep every line it is
// sent until the time limit (libcurl stores them all). The server stops at
// 64 MB; an unbounded client would take all of it within the six seconds.
TEST(BroadcastFetch, EndlessHeadersOrTrailersAreCutOffEarly) {
  Watchdog dog(std::chrono::seconds(60));
  // 64 MiB (64 << 20) is where the server stops sending; a client still reading past 16 MiB counts
  // as unbounded.
  constexpr std::size_t kServerGivesUpAt = 64u << 20;
  constexpr std::size_t kBoundedClient = 16u << 20;
  // Each line is 1009 bytes (7 + 1000 + 2), so a burst of 64 lines is 64576 bytes.
  const std::string line = "X-Pad: " + std::string(1000, 'p') + "\r\n";
  const std::string body = validFeedText();
  std::stringstream chunk;
  // One chunk holding the whole body, then the zero-size last chunk with no closing blank line, so
  // the padding lines that follow are read as trailers.
  chunk << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n";
  struct Row {
    const char* name;
    std::string opening;  // what comes before the endless lines
  };
  const Row rows[] = {
      {"headers", "HTTP/1.1 200 OK\r\n"},
      {"trailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Pad\r\n\r\n" + chunk.str()},
  };
  for (const Row& row : rows) {
    std::atomic<std::size_t> sent{0};
    HttpsServer server([&](Exchange& e) {
      if (!e.send(row.opening)) return;
      std::string burst;
      for (int i = 0; i < 64; ++i) burst += line;
      while (sent < kServerGivesUpAt && e.send(burst)) sent += burst.size();
    });
    Fetch f;
    auto m = f.manager(server.url(), kUnreachable);
    EXPECT_FALSE(m->Refresh(testClient())) << row.name;
    EXPECT_LT(sent.load(), kBoundedClient) << row.name << ": the client read on";
  }
}

TEST(BroadcastFetch, ACancelledClientFetchesNothing) {
  Watchdog dog(std::chrono::seconds(30));
  HttpsServer server(serve(200, validFeedText()));
  Fetch f;
  // Both addresses point at the same server, so any request from either attempt would show in its
  // count.
  auto m = f.manager(server.url(), server.url());
  auto client = testClient();
  client.Cancel = std::make_shared<BroadcastCancel>();
  // Cancelled before the refresh starts; the check is that no connection gets as far as a request.
  client.Cancel->cancel();
  EXPECT_FALSE(m->Refresh(client));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(BroadcastFetch, TheLinkedLibcurlResolvesNamesOffThread) {
  // Without an asynchronous resolver, a time limit without signals would
  // not cover the name lookup.
  auto info = httpClientInfo();
  // The library version is printed only when the check fails, to show which libcurl was linked.
  EXPECT_TRUE(info.AsynchDNS) << "libcurl " << info.Version;
}

}  // namespace
}  // namespace tavi
