// Killing the program while it writes leaves every state file as it was
// before or as it is after the write, never torn. A child process saves the
// settings file, the studio and the broadcast receipts in a loop, each with
// a counter in it; the parent kills it with SIGKILL at random moments and,
// after every kill, checks that each file is complete, loads, and holds a
// counter that never went back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "broadcast/broadcast_manager.h"
#include "core/config_file.h"
#include "core/files.h"
#include "core/random.h"
#include "studio/pixel_store.h"
#include "studio/studio_support.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;

constexpr char kMessageID[] = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
constexpr std::int64_t kServiceStart = 1'800'000'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;

// The counter travels in the two interval bounds, which a valid record may
// vary widely: 89,100 values.
Config configFor(std::int64_t n) {
  Config c = materialiseDefaults();
  c.Min = 3 + n % 297;
  c.Max = 300 + n / 297 % 300;
  c.Language = n % 2 ? "en" : "fa";
  return c;
}
std::int64_t counterOf(const Config& c) { return (c.Max - 300) * 297 + (c.Min - 3); }

// A sprite the store accepts, with filler after it that the check never
// reads, so each generation is some eighty kilobytes to tear.
std::string spriteBytes(std::size_t i) { return testing::png() + std::string(4'000, static_cast<char>('a' + i)); }

const std::vector<std::string>& sprites() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> l;
    for (std::size_t i = 0; i < 20; ++i) l.push_back(testing::base64(spriteBytes(i)));
    return l;
  }();
  return list;
}

json::Value prefsFor(std::int64_t n) {
  return {{"breed", 1}, {"eyes", 2}, {"collar", 3}, {"bowlSoft", 4}, {"bowlBright", 5},
          {"tree", 6},  {"litter", 7}, {"counter", n}};
}

struct Files {
  std::string base;
  std::string settings() const { return base + "/settings.json"; }
  std::string receipts() const { return base + "/" + std::string(kReceiptsFileName); }
};

// What is on disk now: each file's counter, -1 when the file is not there
// yet. Fails the test on anything torn, unreadable or foreign.
struct Counters {
  std::int64_t settings = -1, studio = -1, receipts = -1;
};

Counters inspect(const Files& f) {
  Counters c;
  if (fs::exists(f.settings())) {
    auto text = readFile(f.settings());
    EXPECT_TRUE(text.ok());
    Config loaded = loadConfig(f.settings());
    c.settings = counterOf(loaded);
    EXPECT_EQ(text.value(), encodeSettingsFile(configFor(c.settings))) << "settings file torn or foreign";
  }

  if (fs::exists(f.base + "/pixel-studio/current.json")) {
    std::string dir = pixelDirectory(f.base);
    EXPECT_FALSE(dir.empty()) << "current pointer torn";
    PixelPayload p = readPixelPayload(f.base);
    EXPECT_TRUE(p.Preferences && p.Sprites) << "current generation's state torn";
    if (p.Preferences && p.Sprites) {
      c.studio = (*p.Preferences)["counter"].get<std::int64_t>();
      EXPECT_EQ(*p.Preferences, prefsFor(c.studio));
      EXPECT_EQ(*p.Sprites, sprites());
    }
    for (std::size_t i = 0; i < 20; ++i) {
      auto bytes = readFile(dir + "/cat" + std::to_string(i) + ".png");
      EXPECT_TRUE(bytes.ok() && bytes.value() == spriteBytes(i)) << "sprite " << i << " of the current generation torn";
    }
  }

  if (fs::exists(f.receipts())) {
    auto text = readFile(f.receipts());
    EXPECT_TRUE(text.ok());
    auto doc = json::Value::parse(text.value(), nullptr, false);
    EXPECT_TRUE(doc.is_object() && doc.size() == 1 && doc.contains(kMessageID)) << "receipts torn: " << text.value();
    if (doc.is_object() && doc.contains(kMessageID)) {
      broadcastReceipt r{doc[kMessageID]["count"].get<std::int64_t>(), doc[kMessageID]["last"].get<std::int64_t>()};
      c.receipts = r.Count;
      EXPECT_EQ(text.value(), encodeReceipts({{kMessageID, r}}));
    }
    EXPECT_FALSE(NewBroadcastManager(f.base, "mac")->Disabled());
  }
  return c;
}

// The child: from what is on disk, write each file's next counter, over
// and over, until killed.
[[noreturn]] void writeForever(const Files& f, std::uint64_t seed) {
  Random random(seed);
  Counters start;
  if (fs::exists(f.settings())) start.settings = counterOf(loadConfig(f.settings()));
  PixelPayload p = readPixelPayload(f.base);
  if (p.Preferences) start.studio = (*p.Preferences)["counter"].get<std::int64_t>();

  std::int64_t now = 0;
  auto manager = NewBroadcastManager(f.base, "mac", {}, [&now] { return now; });
  std::int64_t shown = 0;
  if (auto text = readFile(f.receipts()); text.ok()) {
    shown = json::Value::parse(text.value())[kMessageID]["count"].get<std::int64_t>();
  }

  for (std::int64_t i = 1;; ++i) {
    if (saveConfig(f.settings(), configFor(start.settings + i)).failed()) ::_exit(2);
    if (savePixelPayload(random, f.base, prefsFor(start.studio + i), sprites()).failed()) ::_exit(3);
    // Each showing a minute of service time after the one before.
    broadcastFeed feed;
    feed.Schema = 1;
    feed.ServerTime = kServiceStart + (shown + i) * 61'000;
    BroadcastMessage m;
    m.ID = kMessageID;
    m.Revision = 1;
    m.Title = "t";
    m.Text = "x";
    m.Platforms = {"mac"};
    m.IntervalSeconds = 60;
    feed.Message = m;
    now += kSecond;
    if (!manager->Store(feed) || !manager->Claim(kMessageID)) ::_exit(4);
  }
}

TEST(CrashConsistency, KilledWritersLeaveOldOrNewFiles) {
  testing::TempDir home;
  Files files{home / "TaVi"};
  std::mt19937_64 dice(20261216);
  constexpr int kKills = 300;
  Counters last;
  for (int kill = 0; kill < kKills; ++kill) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) writeForever(files, dice());
    // Mostly inside a save; now and then before the child got going.
    std::uniform_int_distribution<int> micros(0, kill % 10 == 0 ? 2'000 : 40'000);
    std::this_thread::sleep_for(std::chrono::microseconds(micros(dice)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);

    Counters now = inspect(files);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "after kill " << kill;
    EXPECT_GE(now.settings, last.settings);
    EXPECT_GE(now.studio, last.studio);
    EXPECT_GE(now.receipts, last.receipts);
    last = now;
  }
  // The kills fell while the writer was getting somewhere.
  EXPECT_GT(last.settings, kKills / 10);
  EXPECT_GT(last.studio, kKills / 10);
  EXPECT_GT(last.receipts, kKills / 10);
}

}  // namespace
}  // namespace tavi
