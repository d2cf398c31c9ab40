// The broadcast manager without a network: validation, the feed document,
// eligibility on a clock the test moves, and the receipts file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_manager_api.h"
#include "core/files.h"
#include "feeds.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;
using testing::kIdA;
using testing::kIdB;
using testing::kServerTime;
using testing::TempDir;

// Concatenates `piece` n times; an n of 0 or less gives an empty string.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ValidBroadcast, Boundaries) {
  using Change = std::function<void(BroadcastMessage&)>;
  struct Row {
    const char* name;
    Change change;
    bool valid;
  };
  // 80 of these letters are 160 bytes yet valid, so the title limit counts characters. The
  // invalid-byte rows show that each stray byte counts as one.
  const std::string persian = "\u0633";  // two bytes in UTF-8
  // Together the rows pin the ranges: revision 1 to 1e9, title 1 to 80 and text 1 to 500
  // characters, interval 60 to 604800 seconds, repeat limit 1 to 999999 or absent, and an expiry
  // after the service time up to 4102444800000. The platforms must be non-empty, in lower case,
  // with no unknown or empty name, and must include "mac".
  std::vector<Row> rows = {
      {"the sample", [](auto&) {}, true},
      {"upper-case id", [](auto& m) { m.ID = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }, false},
      {"id with a line break", [](auto& m) { m.ID += "\n"; }, false},
      {"revision 0", [](auto& m) { m.Revision = 0; }, false},
      {"revision 1", [](auto& m) { m.Revision = 1; }, true},
      {"revision 1e9", [](auto& m) { m.Revision = 1'000'000'000; }, true},
      {"revision 1e9+1", [](auto& m) { m.Revision = 1'000'000'001; }, false},
      {"empty title", [](auto& m) { m.Title = ""; }, false},
      {"title of 80", [](auto& m) { m.Title = std::string(80, 't'); }, true},
      {"title of 81", [](auto& m) { m.Title = std::string(81, 't'); }, false},
      {"title of 80 Persian letters", [&](auto& m) { m.Title = repeat(persian, 80); }, true},
      {"title of 81 Persian letters", [&](auto& m) { m.Title = repeat(persian, 81); }, false},
      {"title of 80 invalid bytes", [](auto& m) { m.Title = std::string(80, '\xff'); }, true},
      {"title of 81 invalid bytes", [](auto& m) { m.Title = std::string(81, '\xff'); }, false},
      {"title of spaces is not trimmed", [](auto& m) { m.Title = "   "; }, true},
      {"empty text", [](auto& m) { m.Text = ""; }, false},
      {"text of 500", [](auto& m) { m.Text = std::string(500, 'x'); }, true},
      {"text of 501", [](auto& m) { m.Text = std::string(501, 'x'); }, false},
      {"interval 59", [](auto& m) { m.IntervalSeconds = 59; }, false},
      {"interval 60", [](auto& m) { m.IntervalSeconds = 60; }, true},
      {"interval 604800", [](auto& m) { m.IntervalSeconds = 604'800; }, true},
      {"interval 604801", [](auto& m) { m.IntervalSeconds = 604'801; }, false},
      {"repeat limit 0", [](auto& m) { m.RepeatLimit = 0; }, false},
      {"repeat limit 1", [](auto& m) { m.RepeatLimit = 1; }, true},
      {"repeat limit 999999", [](auto& m) { m.RepeatLimit = 999'999; }, true},
      {"repeat limit 1000000", [](auto& m) { m.RepeatLimit = 1'000'000; }, false},
      {"no repeat limit", [](auto& m) { m.RepeatLimit.reset(); }, true},
      {"expires at the service time", [](auto& m) { m.ExpiresAt = kServerTime; }, false},
      {"expires a millisecond later", [](auto& m) { m.ExpiresAt = kServerTime + 1; }, true},
      {"expires at the start of 2100", [](auto& m) { m.ExpiresAt = 4'102'444'800'000; }, true},
      {"expires after the start of 2100", [](auto& m) { m.ExpiresAt = 4'102'444'800'001; }, false},
      {"no platforms", [](auto& m) { m.Platforms = {}; }, false},
      {"MAC in capitals", [](auto& m) { m.Platforms = {"MAC"}; }, false},
      {"mac and an unknown name",
       [](auto& m) {
         m.Platforms = {"mac", "linux"};
       },
       false},
      {"mac and an empty name",
       [](auto& m) {
         m.Platforms = {"mac", ""};
       },
       false},
      {"windows and mac",
       [](auto& m) {
         m.Platforms = {"windows", "mac"};
       },
       true},
      {"windows alone", [](auto& m) { m.Platforms = {"windows"}; }, false},
      {"android and windows",
       [](auto& m) {
         m.Platforms = {"android", "windows"};
       },
       false},
  };
  // Each row starts from a fresh sample message and changes one thing, so any failure is down to
  // that change.
  for (const auto& row : rows) {
    auto m = testing::message();
    row.change(m);
    EXPECT_EQ(validBroadcast(m, "mac", kServerTime), row.valid) << row.name;
  }
  // A feed without a message is valid; only a message that is present is checked.
  EXPECT_TRUE(validBroadcast(std::nullopt, "mac", kServerTime)) << "no message";
  EXPECT_FALSE(validBroadcast(testing::message(), "windows", kServerTime)) << "not meant for windows";
}

TEST(BroadcastFeed, DecodingIsLenientAndAcceptanceChecksTheServiceTime) {
  // Unknown members ignored, keys matched regardless of case, white space
  // anywhere; "lifetimeMs" from the service is read but never trusted.
  auto decoded = decodeBroadcastFeed(
      " {\"Schema\":1,\"SERVERTIME\":1750000000000,\"extra\":[1,2],\"message\":{\"id\":\"" + std::string(kIdA) +
      "\",\"revision\":3,\"title\":\"T\",\"text\":\"X\",\"platforms\":[\"mac\"],\"repeatLimit\":null,"
      "\"intervalSeconds\":60,\"lifetimeMs\":999999,\"colour\":\"red\"}} \n");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Schema, 1);
  EXPECT_EQ(decoded->ServerTime, kServerTime);
  ASSERT_TRUE(decoded->Message);
  EXPECT_EQ(decoded->Message->Revision, 3);
  EXPECT_FALSE(decoded->Message->RepeatLimit);
  TempDir dir;
  auto m = NewBroadcastManager(dir.path(), "mac");
  ASSERT_TRUE(m->Store(*decoded));
  // The 999999 sent as "lifetimeMs" is dropped; the stored message gets the manager's own 18000
  // ms.
  EXPECT_EQ(m->Peek()->LifetimeMS, 18'000);

  // Rejected in turn: empty text, unfinished JSON, trailing text, a schema given as a string, a
  // fractional service time, a message that is an array, a revision given as a string, and an
  // array at the top.
  for (const char* bad : {"", "{", "{\"schema\":1} x", "{\"schema\":\"1\"}", "{\"serverTime\":1.75e12}",
                          "{\"message\":[]}", "{\"message\":{\"revision\":\"1\"}}", "[]"}) {
    EXPECT_FALSE(decodeBroadcastFeed(bad)) << bad;
  }

  struct Row {
    std::int64_t schema;
    std::int64_t serverTime;
    bool accepted;
  };
  // Accepted service times run from 1577836800000 through 4102444800000 inclusive, and schema 1 is
  // the only one accepted.
  for (const Row& row : std::vector<Row>{{1, 1'577'836'799'999, false},
                                         {1, 1'577'836'800'000, true},
                                         {1, 4'102'444'800'000, true},
                                         {1, 4'102'444'800'001, false},
                                         {0, kServerTime, false},
                                         {2, kServerTime, false}}) {
    auto f = testing::feed(std::nullopt, row.serverTime);
    f.Schema = row.schema;
    EXPECT_EQ(acceptableFeed(f, "mac"), row.accepted) << row.schema << " " << row.serverTime;
  }
  auto bad = testing::feed();
  bad.Message->Title.clear();
  EXPECT_FALSE(acceptableFeed(bad, "mac")) << "an invalid message rejects the feed";
}

TEST(BroadcastMessageJSON, MembersInOrderWithNullsAndLifetimeOnlyWhenSet) {
  auto m = testing::message();
  m.Title = "<b>&";
  json::Writer w;
  writeBroadcastMessage(w, m);
  EXPECT_EQ(w.text(), "{\"id\":\"" + std::string(kIdA) +
                          "\",\"revision\":1,\"title\":\"\\u003cb\\u003e\\u0026\",\"text\":\"A word from the maker.\","
                          "\"platforms\":[\"mac\"],\"repeatLimit\":null,\"intervalSeconds\":60,\"expiresAt\":null}");
  m.RepeatLimit = 2;
  m.ExpiresAt = kServerTime + 5;
  // With LifetimeMS set, "lifetimeMs" is written after "expiresAt"; without it the member is left
  // out altogether.
  m.LifetimeMS = 5;
  json::Writer full;
  writeBroadcastMessage(full, m);
  EXPECT_NE(full.text().find("\"repeatLimit\":2,\"intervalSeconds\":60,\"expiresAt\":1750000000005,"
                             "\"lifetimeMs\":5}"),
            std::string::npos)
      << full.text();
  // What the page receives reads back as the same message.
  auto back = decodeBroadcastFeed("{\"message\":" + full.text() + "}");
  ASSERT_TRUE(back && back->Message);
  EXPECT_EQ(*back->Message, m);
}

// A manager on a fake clock in a fresh directory. What the file holds is
// read once the managers' writes are done, as a next start would.
struct Fixture {
  TempDir dir;
  FakeClock clock;
  // Weak pointers let the fixture reach each manager for `Flush` without keeping it alive.
  std::vector<std::weak_ptr<BroadcastManager>> made;
  std::string receipts() const { return dir / "owner-broadcasts-v1.json"; }
  void flush() {
    for (auto& weak : made) {
      if (auto m = weak.lock()) m->Flush();
    }
  }
  std::shared_ptr<BroadcastManager> make() {
    // Finishes earlier managers' writes first, so the new manager loads the file as they left it.
    flush();
    auto m = NewBroadcastManager(dir.path(), "mac", {}, clock.fn());
    made.push_back(m);
    return m;
  }
  std::string fileText() {
    flush();
    auto text = readFile(receipts());
    // "<missing>" stands for a file that cannot be read, e.g. one that was never written.
    return text.ok() ? text.value() : "<missing>";
  }
};

// Member bodies are pasted in as raw JSON text, which lets rows supply malformed members.
std::string receiptsText(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& [id, body] : members) {
    if (out.size() > 1) out += ",";
    out += "\"" + id + "\":" + body;
  }
  return out + "}";
}

// Distinct lower-case identifiers.
std::string idNumber(int n) {
  char buf[40];
  // Pads n to 12 digits, e.g. 7 gives "00000000-0000-4000-8000-000000000007".
  std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
  return buf;
}

TEST(BroadcastReceipts, LoadingDecidesWhetherTheManagerWorks) {
  auto members = [](int n) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(idNumber(i), "{\"count\":1,\"last\":1}");
    return receiptsText(out);
  };
  struct Row {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    bool enabled;
  };
  // Up to 1000 members load. A null member, unknown keys and keys in another case are tolerated.
  // Any other fault, or a 1001st member, disables the manager.
  std::vector<Row> rows = {
      {"no file", std::nullopt, true},
      {"empty object", "{}", true},
      {"1000 members", members(1000), true},
      {"member null", receiptsText({{kIdB, "null"}}), true},
      {"unknown member and key case", receiptsText({{kIdB, "{\"COUNT\":2,\"Last\":5,\"x\":1}"}}), true},
      {"null", "null", false},
      {"not JSON", "{", false},
      {"empty file", "", false},
      {"an array", "[]", false},
      {"1001 members", members(1001), false},
      {"upper-case key", receiptsText({{"0F8FAD5B-D9CB-469F-A165-70867728950E", "{\"count\":1,\"last\":1}"}}), false},
      {"negative count", receiptsText({{kIdB, "{\"count\":-1,\"last\":1}"}}), false},
      {"negative last", receiptsText({{kIdB, "{\"count\":1,\"last\":-1}"}}), false},
      {"count as text", receiptsText({{kIdB, "{\"count\":\"1\",\"last\":1}"}}), false},
      {"member not an object", receiptsText({{kIdB, "3"}}), false},
  };
  for (const auto& row : rows) {
    Fixture f;
    if (row.file) testing::writeText(f.receipts(), *row.file);
    auto m = f.make();
    // A disabled manager still stores feeds and answers `Current`, but `Peek` never offers
    // anything.
    EXPECT_EQ(m->Disabled(), !row.enabled) << row.name;
    ASSERT_TRUE(m->Store(testing::feed()));
    EXPECT_EQ(m->Peek().has_value(), row.enabled) << row.name;
    EXPECT_TRUE(m->Current(kIdA)) << row.name << ": a disabled manager still answers Current";
    // Loading never rewrites the file.
    if (row.file) {
      EXPECT_EQ(f.fileText(), *row.file) << row.name;
    }
  }

  // A directory where the receipts file should be cannot be read as a file, which disables the
  // manager too.
  Fixture unreadable;
  fs::create_directories(unreadable.receipts());
  EXPECT_TRUE(unreadable.make()->Disabled()) << "a directory where the file should be";
}

TEST(BroadcastEligibility, IntervalToTheMillisecondAndTheClaimRecord) {
  Fixture f;
  auto m = f.make();
  ASSERT_TRUE(m->Store(testing::feed()));
  f.clock.advanceMS(1500);
  auto claimed = m->Claim(kIdA);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->LifetimeMS, 18'000);
  // The receipt's "last" is 1750000000000 + 1500: the service time plus the time elapsed on the
  // fake clock since the store.
  EXPECT_EQ(f.fileText(), "{\"" + std::string(kIdA) + "\":{\"count\":1,\"last\":1750000001500}}");
  struct stat st {};
  ASSERT_EQ(::stat(f.receipts().c_str(), &st), 0);
  // The receipts file is written readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // 59999 ms after the claim is one millisecond short of the 60-second interval.
  f.clock.advanceMS(59'999);
  EXPECT_FALSE(m->Peek()) << "one millisecond short of the interval";
  EXPECT_FALSE(m->Claim(kIdA));
  f.clock.advanceMS(1);
  EXPECT_TRUE(m->Peek());
  ASSERT_TRUE(m->Claim(kIdA));
  // Second showing: count 2, last 1750000001500 + 60000.
  EXPECT_EQ(f.fileText(), "{\"" + std::string(kIdA) + "\":{\"count\":2,\"last\":1750000061500}}");

  // The estimate takes whole milliseconds; a fraction does not count.
  f.clock.advanceMS(59'999);
  // Another 59999 ms plus 999999 ns stays short of 60000 ms, because the fraction is dropped; one
  // more nanosecond completes the millisecond.
  f.clock.advanceNanos(999'999);
  EXPECT_FALSE(m->Peek());
  f.clock.advanceNanos(1);
  EXPECT_TRUE(m->Peek());

  // A new manager reads the receipts back: the interval counts from the
  // last showing on the service's clock.
  auto again = f.make();
  ASSERT_TRUE(again->Store(testing::feed(testing::message(), kServerTime + 121'499)));
  EXPECT_FALSE(again->Peek());
  ASSERT_TRUE(again->Store(testing::feed(testing::message(), kServerTime + 121'500)));
  EXPECT_TRUE(again->Peek());
}

TEST(BroadcastEligibility, RepeatLimitAndOtherIDs) {
  Fixture f;
  auto m = f.make();
  auto once = testing::message();
  once.RepeatLimit = 1;
  ASSERT_TRUE(m->Store(testing::feed(once)));
  // Claiming an id other than the eligible one fails and leaves the receipts file unwritten.
  EXPECT_FALSE(m->Claim(kIdB)) << "not the eligible message";
  EXPECT_EQ(f.fileText(), "<missing>") << "a refused claim writes nothing";
  ASSERT_TRUE(m->Claim(kIdA));
  // Two full intervals later the single allowed showing is still used up.
  f.clock.advanceMS(120'000);
  EXPECT_FALSE(m->Peek()) << "the repeat limit is used up";
  ASSERT_TRUE(m->Store(testing::feed(testing::message(kIdB))));
  EXPECT_TRUE(m->Peek()) << "a new message has its own receipt";
}

TEST(BroadcastEligibility, LifetimeFollowsTheExpiryOnTheServiceClock) {
  struct Row {
    std::optional<std::int64_t> expiresAfterMS;
    std::int64_t waitMS;
    std::optional<std::int64_t> lifetime;  // nothing: not eligible
  };
  // The lifetime is the smaller of 18000 ms and the time left until expiry on the service clock;
  // e.g. expiry at +30000 seen after 25000 ms gives 5000, and at exactly the expiry the message is
  // no longer eligible.
  for (const Row& row : std::vector<Row>{{std::nullopt, 0, 18'000},
                                         {5'000, 0, 5'000},
                                         {18'000, 0, 18'000},
                                         {18'001, 0, 18'000},
                                         {30'000, 25'000, 5'000},
                                         {30'000, 29'999, 1},
                                         {30'000, 30'000, std::nullopt}}) {
    Fixture f;
    auto m = f.make();
    auto msg = testing::message();
    if (row.expiresAfterMS) msg.ExpiresAt = kServerTime + *row.expiresAfterMS;
    ASSERT_TRUE(m->Store(testing::feed(msg)));
    f.clock.advanceMS(row.waitMS);
    auto peeked = m->Peek();
    SCOPED_TRACE(row.waitMS);
    EXPECT_EQ(peeked.has_value(), row.lifetime.has_value());
    EXPECT_EQ(m->Current(kIdA), row.lifetime.has_value());
    if (peeked && row.lifetime) {
      EXPECT_EQ(peeked->LifetimeMS, *row.lifetime);
    }
  }
}

TEST(BroadcastEligibility, AFeedIsFreshFor300SecondsAndANullMessageEndsTheOldOne) {
  Fixture f;
  auto m = f.make();
  EXPECT_FALSE(m->Peek()) << "no feed yet";
  EXPECT_FALSE(m->Current(kIdA));
  ASSERT_TRUE(m->Store(testing::feed()));
  // At exactly 300000 ms the feed is still fresh; one millisecond more and it goes stale.
  f.clock.advanceMS(300'000);
  EXPECT_TRUE(m->Peek());
  EXPECT_TRUE(m->Current(kIdA));
  EXPECT_FALSE(m->Current(kIdB));
  f.clock.advanceMS(1);
  EXPECT_FALSE(m->Peek());
  EXPECT_FALSE(m->Current(kIdA));

  ASSERT_TRUE(m->Store(testing::feed()));
  EXPECT_TRUE(m->Current(kIdA));
  // A feed with a null message replaces the stored one at once, without waiting for it to go
  // stale.
  ASSERT_TRUE(m->Store(testing::feed(std::nullopt)));
  EXPECT_FALSE(m->Current(kIdA));
  EXPECT_FALSE(m->Peek());

  // The C-style entry points answer false for a null manager.
  EXPECT_FALSE(broadcastPeek(nullptr));
  EXPECT_FALSE(broadcastClaim(nullptr, kIdA));
  EXPECT_FALSE(broadcastCurrent(nullptr, kIdA));
}

TEST(BroadcastReceipts, AClaimKeepsAtMost64Members) {
  // Members 1..n with "last" = 1000 + i; member 1 is the oldest.
  auto file = [](int n, int firstLast) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 1; i <= n; ++i) {
      members.emplace_back(idNumber(i), "{\"count\":1,\"last\":" + std::to_string(firstLast + i) + "}");
    }
    return receiptsText(members);
  };
  auto memberCount = [](const std::string& text) {
    auto doc = json::parse(text);
    return doc ? doc->members.size() : 0;
  };

  Fixture f;
  // 64 members with "last" 1001 to 1064; claiming A adds a 65th, so the oldest, idNumber(1) at
  // 1001, is dropped.
  testing::writeText(f.receipts(), file(64, 1000));
  auto m = f.make();
  ASSERT_TRUE(m->Store(testing::feed()));
  ASSERT_TRUE(m->Claim(kIdA));
  std::string after = f.fileText();
  EXPECT_EQ(memberCount(after), 64u);
  EXPECT_EQ(after.find(idNumber(1)), std::string::npos) << "the oldest member goes";
  EXPECT_NE(after.find(idNumber(2)), std::string::npos);
  EXPECT_NE(after.find(kIdA), std::string::npos);

  // The claimed member itself is never the one dropped, even when oldest;
  // a file over the limit shrinks by one member per claim.
  Fixture big;
  std::string claimed = idNumber(1);
  // 70 members with "last" 1 to 70. Claiming member 1 moves its "last" to now, so member 2 becomes
  // the oldest and goes, leaving 69.
  testing::writeText(big.receipts(), file(70, 0));
  auto b = big.make();
  auto msg = testing::message(claimed);
  ASSERT_TRUE(b->Store(testing::feed(msg)));
  ASSERT_TRUE(b->Claim(claimed));
  std::string shrunk = big.fileText();
  EXPECT_EQ(memberCount(shrunk), 69u);
  EXPECT_NE(shrunk.find("\"" + claimed + "\":{\"count\":2"), std::string::npos);
  EXPECT_EQ(shrunk.find(idNumber(2)), std::string::npos);
}

// Lists the entries whose names begin with ".broadcast-", used to check that no temporary file is
// left behind.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(".broadcast-", 0) == 0) out.push_back(e.path());
  }
  return out;
}

// Makes every write past `bytes` fail with EFBIG, for root as well.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ would otherwise end the process when the write goes past the limit; with it ignored,
    // the write fails with EFBIG instead.
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Puts back the saved limit and the previous SIGXFSZ handler, so later tests write normally.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
  }
  rlimit saved{};
  void (*oldHandler)(int) = nullptr;
};

TEST(BroadcastReceipts, AFailedWriteDisablesAndLeavesTheOldFileAlone) {
  const std::string old = receiptsText({{kIdB, "{\"count\":1,\"last\":5}"}});
  // Each fault is set up once the manager has loaded the old file.
  struct Row {
    const char* name;
    std::function<std::unique_ptr<FileSizeLimit>(Fixture&)> fault;  // held across the claim
  };
  std::vector<Row> rows = {
      {"a directory where the file goes",
       [](Fixture& f) {
         fs::remove(f.receipts());
         fs::create_directories(f.receipts());
         return nullptr;
       }},
      {"the write itself fails", [&](Fixture&) { return std::make_unique<FileSizeLimit>(old.size()); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    testing::writeText(f.receipts(), old);
    auto m = f.make();
    ASSERT_FALSE(m->Disabled());
    ASSERT_TRUE(m->Store(testing::feed()));
    {
      // The fault stays in place across both the claim and the flush, and is lifted when `held`
      // goes out of scope.
      auto held = row.fault(f);
      // Shown: the write fails after the showing began.
      EXPECT_TRUE(m->Claim(kIdA));
      m->Flush();
    }
    // One failed write disables the manager for the rest of its life, and any temporary it made
    // has been removed.
    EXPECT_TRUE(m->Disabled());
    EXPECT_TRUE(temporaries(f.dir.path()).empty());
    // In the directory row no regular file exists to compare; otherwise the old text must still be
    // there unchanged.
    if (fs::is_regular_file(f.receipts())) {
      EXPECT_EQ(f.fileText(), old);
    }
    ASSERT_TRUE(m->Store(testing::feed(testing::message(kIdB))));
    EXPECT_FALSE(m->Peek()) << "nothing is eligible for the rest of the run";
    EXPECT_TRUE(m->Current(kIdB));
  }
}

TEST(BroadcastReceipts, AtomicWriteMakesPrivateDirectoriesAndReplacesInOneStep) {
  TempDir dir;
  std::string path = dir / "a/b/owner-broadcasts-v1.json";
  // Creates both missing directories `a` and `b`, then the second call replaces the file in place.
  ASSERT_TRUE(atomicBroadcastWrite(path, "{}").ok());
  ASSERT_TRUE(atomicBroadcastWrite(path, "{\"x\":1}").ok());
  EXPECT_EQ(readFile(path).value(), "{\"x\":1}");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a/b").c_str(), &st), 0);
  // Directories the write creates are private to their owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(temporaries(dir / "a/b").empty());

  testing::writeText(dir / "file", "x");
  // The parent path is a regular file, so no directory can be made there and the write must report
  // failure.
  EXPECT_TRUE(atomicBroadcastWrite(dir / "file/owner-broadcasts-v1.json", "{}").failed())
      << "a file where the directory goes";
}

}  // namespace
}  // namespace tavi
