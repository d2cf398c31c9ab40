// The receipts reach the disk on the manager's writer thread: a showing
// (on the main thread) never waits for the disk nor holds the manager's
// lock meanwhile, the writes keep the order of the claims, and what was
// claimed is on disk when the manager goes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "broadcast/broadcast_manager.h"
#include "core/files.h"
#include "feeds.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

using namespace std::chrono_literals;

// A disk that takes as long as the test wants: each write waits until the
// test opens the gate, then writes for real.
class SlowDisk {
 public:
  BroadcastManager::ReceiptsWrite write() {
    return [this](const std::string& path, std::string_view bytes) {
      {
        std::unique_lock<std::mutex> lock(mu_);
        texts_.emplace_back(bytes);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
      }
      return atomicBroadcastWrite(path, bytes);
    };
  }
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitForWrites(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, 30s, [&] { return texts_.size() >= n; });
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<std::string> texts_;
};

std::int64_t countIn(const std::string& text) {
  auto doc = json::Value::parse(text, nullptr, false);
  return doc.is_object() && doc.contains(testing::kIdA) ? doc[testing::kIdA]["count"].get<std::int64_t>() : -1;
}

TEST(BroadcastReceiptsWriter, AShowingNeverWaitsForTheDiskAndTheWritesKeepTheirOrder) {
  testing::TempDir dir;
  testing::FakeClock clock;
  SlowDisk disk;
  auto m = NewBroadcastManager(dir.path(), "mac", {}, clock.fn());
  m->SetReceiptsWrite(disk.write());
  auto message = testing::message();
  message.IntervalSeconds = 60;
  ASSERT_TRUE(m->Store(testing::feed(message)));

  // Three showings while the disk hangs: each claim and each look at the
  // feed answers at once. Run apart so that a claim that did wait fails
  // the test instead of hanging it.
  auto showings = std::async(std::launch::async, [&] {
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
      if (m->Claim(testing::kIdA)) ++shown;
      clock.advanceMS(60'000);
      static_cast<void>(m->Peek());
      static_cast<void>(m->Current(testing::kIdA));
    }
    return shown;
  });
  bool answered = showings.wait_for(20s) == std::future_status::ready;
  disk.open();
  ASSERT_TRUE(answered) << "a claim waited for the disk";
  EXPECT_EQ(showings.get(), 3);
  m->Flush();

  // The first write began before the later claims; the last holds all three.
  // No write ever holds fewer showings than the one before it.
  auto texts = disk.texts();
  ASSERT_FALSE(texts.empty());
  for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_LT(countIn(texts[i - 1]), countIn(texts[i]));
  EXPECT_EQ(countIn(texts.back()), 3);
  EXPECT_EQ(countIn(readFile(dir / std::string(kReceiptsFileName)).value()), 3);
  EXPECT_FALSE(m->Disabled());
}

TEST(BroadcastReceiptsWriter, WhatWasClaimedIsOnDiskWhenTheManagerGoes) {
  testing::TempDir dir;
  testing::FakeClock clock;
  SlowDisk disk;
  {
    auto m = NewBroadcastManager(dir.path(), "mac", {}, clock.fn());
    m->SetReceiptsWrite(disk.write());
    ASSERT_TRUE(m->Store(testing::feed()));
    ASSERT_TRUE(m->Claim(testing::kIdA));
    ASSERT_TRUE(disk.waitForWrites(1));
    disk.open();
  }
  EXPECT_EQ(countIn(readFile(dir / std::string(kReceiptsFileName)).value()), 1);
}

TEST(BroadcastReceiptsWriter, AFailedWriteEndsTheShowingsOfTheRun) {
  testing::TempDir dir;
  testing::FakeClock clock;
  auto m = NewBroadcastManager(dir.path(), "mac", {}, clock.fn());
  m->SetReceiptsWrite([](const std::string&, std::string_view) { return Status::failure("disk full"); });
  ASSERT_TRUE(m->Store(testing::feed()));
  ASSERT_TRUE(m->Claim(testing::kIdA));
  m->Flush();
  EXPECT_TRUE(m->Disabled());
  clock.advanceMS(120'000);
  ASSERT_TRUE(m->Store(testing::feed()));
  EXPECT_FALSE(m->Peek());
}

}  // namespace
}  // namespace tavi
