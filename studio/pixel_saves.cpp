#include "studio/pixel_saves.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/tick_timer.h"
#include "pet/pet.h"
#include "studio/pixel_cats.h"

namespace tavi {

struct PixelSaveJob {
  std::string BaseDir;
  PixelPayload Payload;
  PixelSavePrepare Prepare;
  PixelSaveDone Done;
  Random Names{0};  // the generation's name, drawn on the worker
  bool Ok = false;
};

// The worker takes jobs from `waiting` and puts them, finished, in
// `finished`; the main thread starts it when there is work and joins it when
// it has run out. What both threads share lives apart from the saver, so a
// worker stuck in the file system past the bounded wait at the end can be
// let go without pulling anything from under it.
class PixelSaver {
 public:
  ~PixelSaver() {
    if (!wait(std::chrono::seconds(30)) && worker_.joinable()) worker_.detach();
  }

  void submit(PixelSaveJob job) {
    std::unique_lock<std::mutex> lock(sh_->mu);
    sh_->waiting.push_back(std::move(job));
    if (sh_->working) return;
    if (worker_.joinable()) worker_.join();  // finished: it only hands over the lock
    sh_->working = true;
    worker_ = std::thread([sh = sh_] { work(*sh); });
  }

  bool pending() {
    std::lock_guard<std::mutex> lock(sh_->mu);
    return sh_->working || !sh_->finished.empty();
  }

  bool writing() {
    std::lock_guard<std::mutex> lock(sh_->mu);
    return sh_->working;
  }

  std::deque<PixelSaveJob> takeFinished() {
    std::lock_guard<std::mutex> lock(sh_->mu);
    return std::exchange(sh_->finished, {});
  }

  // True when the worker has nothing left within `limit`.
  bool wait(std::chrono::steady_clock::duration limit) {
    std::unique_lock<std::mutex> lock(sh_->mu);
    if (!sh_->idle.wait_for(lock, limit, [this] { return !sh_->working; })) return false;
    lock.unlock();
    if (worker_.joinable()) worker_.join();
    return true;
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable idle;
    std::deque<PixelSaveJob> waiting;
    std::deque<PixelSaveJob> finished;
    bool working = false;
  };

  static void work(Shared& sh) {
    std::unique_lock<std::mutex> lock(sh.mu);
    while (!sh.waiting.empty()) {
      PixelSaveJob job = std::move(sh.waiting.front());
      sh.waiting.pop_front();
      lock.unlock();
      bool ready = !job.Prepare || job.Prepare(job.Payload);
      job.Prepare = nullptr;  // what it held (a whole message) goes here, off the main thread
      job.Ok = ready && savePixelPayload(job.Names, job.BaseDir, job.Payload.Preferences, job.Payload.Sprites).ok();
      lock.lock();
      sh.finished.push_back(std::move(job));
    }
    sh.working = false;
    sh.idle.notify_all();
  }

  std::shared_ptr<Shared> sh_ = std::make_shared<Shared>();
  std::thread worker_;
};

namespace {

void deliver(AppState& s) {
  if (!s.studio.pixelSaver) return;
  for (PixelSaveJob& job : s.studio.pixelSaver->takeFinished()) {
    if (job.Ok) {
      // What was just stored is what the pet wears: no need to read it back.
      // The cat shows it at once, paused or not (a running cat would only
      // pick it up at its next frame, a paused one never would).
      int frame = s.pet.shownFrame >= 0 ? s.pet.shownFrame : kRestingSprite;
      applyPixelCats(s, std::move(job.Payload.Preferences), pixelDirectory(job.BaseDir));
      redrawCat(s);
      if (s.pet.petPanel && !s.shell.dragging) drawCat(s, frame);
    }
    if (job.Done) job.Done(s, job.Ok);
  }
}

}  // namespace

namespace {

void submit(AppState& s, PixelSaveJob job) {
  if (!s.studio.pixelSaver) s.studio.pixelSaver = std::make_shared<PixelSaver>();
  job.BaseDir = parentDirectory(s.settingsPath);
  job.Names = Random((static_cast<std::uint64_t>(s.random.u32()) << 32) | s.random.u32());
  s.studio.pixelSaver->submit(std::move(job));
  // The tick hands the result over.
  wakeTick(s);
}

}  // namespace

void saveStudioInBackground(AppState& s, PixelPayload payload, PixelSaveDone done) {
  PixelSaveJob job;
  job.Payload = std::move(payload);
  job.Done = std::move(done);
  submit(s, std::move(job));
}

void saveStudioInBackground(AppState& s, PixelSavePrepare prepare, PixelSaveDone done) {
  PixelSaveJob job;
  job.Prepare = std::move(prepare);
  job.Done = std::move(done);
  submit(s, std::move(job));
}

bool studioSavesPending(const AppState& s) { return s.studio.pixelSaver && s.studio.pixelSaver->pending(); }

bool studioSavesWriting(const AppState& s) { return s.studio.pixelSaver && s.studio.pixelSaver->writing(); }

void tickStudioSaves(AppState& s) { deliver(s); }

void finishStudioSaves(AppState& s, double seconds) {
  if (!s.studio.pixelSaver) return;
  s.studio.pixelSaver->wait(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
  deliver(s);
}

}  // namespace tavi
