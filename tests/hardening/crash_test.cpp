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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "broadcast/broadcast_manager.h"
#include "broadcast/feeds.h"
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
  return {{"breed", 1},      {"eyes", 2}, {"collar", 3}, {"bowlSoft", 4},
          {"bowlBright", 5}, {"tree", 6}, {"litter", 7}, {"counter", n}};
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

// Writes each file's next counter, starting from what is on disk.
class Writer {
 public:
  Writer(const Files& f, std::uint64_t seed) : f_(f), random_(seed) {
    if (fs::exists(f.settings())) settings_ = counterOf(loadConfig(f.settings()));
    PixelPayload p = readPixelPayload(f.base);
    if (p.Preferences) studio_ = (*p.Preferences)["counter"].get<std::int64_t>();
    manager_ = NewBroadcastManager(f.base, "mac", {}, [this] { return now_; });
    if (auto text = readFile(f.receipts()); text.ok()) {
      shown_ = json::Value::parse(text.value())[kMessageID]["count"].get<std::int64_t>();
    }
  }

  // Writes file `which` (0 settings, 1 studio, 2 receipts); false on failure.
  bool write(int which) {
    switch (which) {
      case 0:
        return saveConfig(f_.settings(), configFor(++settings_)).ok();
      case 1:
        return savePixelPayload(random_, f_.base, prefsFor(++studio_), sprites()).ok();
      default: {
        // Each showing a minute of service time after the one before.
        broadcastFeed feed = testing::feed(testing::message(kMessageID), kServiceStart + ++shown_ * 61'000);
        now_ += kSecond;
        return manager_->Store(feed) && manager_->Claim(kMessageID).has_value();
      }
    }
  }

 private:
  Files f_;
  Random random_;
  std::int64_t settings_ = -1, studio_ = -1, shown_ = 0, now_ = 0;
  std::shared_ptr<BroadcastManager> manager_;
};

// The child: writes the three files in turn, from a seeded first one, until
// it is killed.
[[noreturn]] void writeForever(const Files& f, std::uint64_t seed) {
  Writer writer(f, seed);
  for (int which = static_cast<int>(seed % 3);; which = (which + 1) % 3) {
    if (!writer.write(which)) ::_exit(2 + which);
  }
}

TEST(CrashConsistency, KilledWritersLeaveOldOrNewFiles) {
  // In memory where there is some: a killed process loses nothing that it
  // handed to the system, so the disk adds only the time its flushes take.
  bool shm = ::access("/dev/shm", W_OK) == 0;
  testing::TempDir home(shm ? "/dev/shm" : "");
  Files files{home / "TaVi"};
  std::mt19937_64 dice(20261216);
  // How long a freshly forked writer takes for a round of the three writes
  // here (disks, loads and sanitizers differ, and a child's first writes pay
  // for copying the pages it touches), so that the kills spread over whole
  // rounds of writing.
  auto started = std::chrono::steady_clock::now();
  {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Writer calibration(files, 1);
      for (int which = 0; which < 6; ++which) {
        if (!calibration.write(which % 3)) ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the calibrating writer failed";
  }
  auto round = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 2;
  long longest = std::clamp<long>(static_cast<long>(round.count() * 3), 5'000, 500'000);

  constexpr int kKills = 300;
  Counters last = inspect(files);
  Counters first = last;
  for (int kill = 0; kill < kKills; ++kill) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) writeForever(files, dice());
    // Mostly inside a save; now and then before the child got going.
    std::uniform_int_distribution<long> micros(0, kill % 10 == 0 ? longest / 20 : longest);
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
  std::printf("%d kills within %ld us each; complete writes survived: settings %lld, studio %lld, receipts %lld\n",
              kKills, longest, static_cast<long long>(last.settings - first.settings),
              static_cast<long long>(last.studio - first.studio),
              static_cast<long long>(last.receipts - first.receipts));
  // The kills fell while the writer was getting somewhere. How far it gets
  // depends on how busy the machine is, so only some progress is required.
  EXPECT_GT(last.settings - first.settings, 0);
  EXPECT_GT(last.studio - first.studio, 0);
  EXPECT_GT(last.receipts - first.receipts, 0);

  // What the killed writes left behind goes at the next start, and the
  // studio holds the current generation and the one before it.
  tidySettingsFile(files.settings());
  tidyPixelStudio(files.base);
  tidyBroadcastReceipts(files.base);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(files.base)) left.push_back(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(files.base + "/pixel-studio")) {
    left.push_back("pixel-studio/" + e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 6u) << ::testing::PrintToString(left);
  EXPECT_EQ(left[0], std::string(kReceiptsFileName));
  EXPECT_EQ(left[1], "pixel-studio");
  EXPECT_EQ(left[2], "pixel-studio/current.json");
  EXPECT_EQ(left[3].rfind("pixel-studio/gen-", 0), 0u);
  EXPECT_EQ(left[4].rfind("pixel-studio/gen-", 0), 0u);
  EXPECT_EQ(left[5], "settings.json");
  Counters after = inspect(files);
  EXPECT_EQ(after.studio, last.studio);
}

}  // namespace
}  // namespace tavi
