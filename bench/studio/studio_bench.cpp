// The largest studio payload a page message can carry (21 sprites of
// 100,000 bytes each): validating it, and validating plus saving it. Goal:
// under one frame (40 ms). Also the props' per-tick cost with 32 KiB of
// preferences, which must not grow with their size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "platform/headless/headless.h"
#include "settings/commands.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_saves.h"
#include "studio/pixel_store.h"
#include "studio/png.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(pngCrc32(type + data));
}

std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A 96 × 96 palette PNG padded to exactly `size` bytes with data.
std::string largestSprite(int seed, std::size_t size = 100000) {
  std::string header = be32(96) + be32(96) + std::string{8, 3, 0, 0, 0};
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("PLTE", std::string(768, 'p'));
  std::string iend = chunk("IEND", "");
  std::string data(size - png.size() - iend.size() - 12, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) >> 3);
  return png + chunk("IDAT", data) + iend;
}

struct Payload {
  json::Value prefs;
  std::vector<std::string> sprites;
};

const Payload& largestPayload() {
  static const Payload p = [] {
    Payload out;
    out.prefs = json::Value{{"breed", 1},      {"eyes", 2}, {"collar", 3}, {"bowlSoft", 4},
                            {"bowlBright", 5}, {"tree", 6}, {"litter", 7}, {"notes", json::Value::array()}};
    for (int i = 0; i < 21; ++i) out.sprites.push_back(base64(largestSprite(i)));
    return out;
  }();
  return p;
}

void BM_ValidateLargestPayload(benchmark::State& state) {
  const Payload& p = largestPayload();
  for (auto _ : state) {
    Status st = pixelValidate(p.prefs, p.sprites);
    if (st.failed()) state.SkipWithError(st.message().c_str());
  }
}
BENCHMARK(BM_ValidateLargestPayload)->Unit(benchmark::kMillisecond);

// `where` is the directory to save under: "" for the usual temporary
// directory (a disk), or a memory file system, which leaves only the work
// that is not waiting for the disk.
void BM_SaveLargestPayload(benchmark::State& state, const char* where) {
  const Payload& p = largestPayload();
  std::string base;
  std::unique_ptr<testing::TempDir> temp;
  if (*where) {
    if (!std::filesystem::is_directory(where)) {
      state.SkipWithError("no such directory");
      return;
    }
    base = std::string(where) + "/tavi-studio-bench";
  } else {
    temp = std::make_unique<testing::TempDir>();
    base = temp->path();
  }
  Random random(1);
  for (auto _ : state) {
    Status st = savePixelPayload(random, base, p.prefs, p.sprites);
    if (st.failed()) state.SkipWithError(st.message().c_str());
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(base + "/pixel-studio", ec);
    state.ResumeTiming();
  }
  std::error_code ec;
  if (*where) std::filesystem::remove_all(base, ec);
}
BENCHMARK_CAPTURE(BM_SaveLargestPayload, disk, "")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveLargestPayload, memory, "/dev/shm")->Unit(benchmark::kMillisecond)->UseRealTime();

// The page's largest studio save as the main thread sees it: the message
// handed to the worker (one tick), then the result handed back and the
// sprites put on (a later tick). The message is decoded and the files are
// written off the main thread meanwhile; the longer of the two stretches is
// what a tick may wait.
void BM_StudioSaveMainThread(benchmark::State& state, bool handOver) {
  // The largest a page message carries (2,000,000 bytes): 20 sprites of
  // 74,000 bytes, about 98,700 in base64 each.
  Payload p = largestPayload();
  p.sprites.clear();
  for (int i = 0; i < 20; ++i) p.sprites.push_back(base64(largestSprite(i, 74000)));
  testing::TempDir temp;
  HeadlessPlatform platform;
  platform.recordCalls = false;
  Random random(1);
  AppState s(platform, random);
  s.settingsPath = temp.path() + "/settings.json";
  s.page.settingsWindow = platform.createSettingsWindow(SettingsWindowOptions{}).Window;
  s.page.webView = platform.settingsWebView;
  json::Value doc{{"command", "studio"}, {"payload", {{"preferences", p.prefs}, {"sprites", p.sprites}}}};
  ScriptMessage message{true, true, doc.dump()};
  state.counters["message bytes"] = static_cast<double>(message.Body.size());
  for (auto _ : state) {
    if (handOver) {
      handleMessage(s, message);
      state.PauseTiming();
      finishStudioSaves(s);
    } else {
      state.PauseTiming();
      handleMessage(s, message);
      while (studioSavesWriting(s)) std::this_thread::yield();
      state.ResumeTiming();
      tickStudioSaves(s);
      state.PauseTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(temp.path() + "/pixel-studio", ec);
    state.ResumeTiming();
  }
}
// A fixed count: each iteration also writes a whole generation, untimed.
BENCHMARK_CAPTURE(BM_StudioSaveMainThread, MainThreadHandOver, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_StudioSaveMainThread, MainThreadResultAndSprites, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_TickPropsWithLargestPreferences(benchmark::State& state) {
  HeadlessPlatform platform;
  platform.recordCalls = false;
  Random random(1);
  AppState s(platform, random);
  s.pet.petPanel = platform.makePanel(ViewKind::CatView, Rect{{0, 0}, {100, 100}}).Panel;
  s.run.running = true;
  json::Value prefs{{"showTree", true}, {"showLitter", true}, {"showBowl", true}, {"tree", 3}};
  prefs["pad"] = std::string(32000, 'x');
  setPixelPrefs(s, prefs);
  for (auto _ : state) tickPixelProps(s);
}
BENCHMARK(BM_TickPropsWithLargestPreferences);

}  // namespace
}  // namespace tavi
