/*
 * Times loading a saved default configuration from a temporary file, and parsing and
 * re-serialising a studio page message of nearly two million bytes. Each benchmark builds its
 * inputs once, before timing starts.
 */
#include <benchmark/benchmark.h>

#include "core/config_file.h"
#include "core/json.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi {
namespace {

void BM_LoadConfig(benchmark::State& state) {
  testing::TempDir dir;
  std::string path = dir / "settings.json";
  // The file is written once, untimed. A failed save reports an error rather than timing loads of
  // a file that is not there.
  if (saveConfig(path, materialiseDefaults()).failed()) state.SkipWithError("save failed");
  for (auto _ : state) benchmark::DoNotOptimize(loadConfig(path));
}
BENCHMARK(BM_LoadConfig);

// A page message as large as the page may send: a studio payload of sprites.
std::string bigMessage() {
  // 21 strings of 95,000 bytes come to 1,995,000 bytes of sprite text. With keys, quotes and
  // commas, the message stays just under two million bytes.
  std::string sprite(95000, 'A');
  json::Writer w;
  w.beginObject().key("command").string("studio").key("payload").beginObject();
  w.key("preferences").beginObject().key("breed").integer(1).endObject();
  w.key("sprites").beginArray();
  for (int i = 0; i < 21; ++i) w.string(sprite);
  w.endArray().endObject().endObject();
  return w.take();
}

void BM_DecodePageMessage(benchmark::State& state) {
  const std::string text = bigMessage();
  for (auto _ : state) {
    // The timing covers a full parse plus a hand walk to payload.sprites and one string-array
    // read. The walk is linear over members, so other keys cost little.
    auto doc = json::parse(text);
    std::optional<std::vector<std::string>> sprites;
    for (const auto& [k, v] : doc->members) {
      if (k == "payload") {
        for (const auto& [k2, v2] : v.members) {
          if (k2 == "sprites") (void)json::readStrings(v2, sprites);
        }
      }
    }
    benchmark::DoNotOptimize(sprites);
  }
  // Each iteration counts the whole message length, so the report reads as parse throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodePageMessage)->Unit(benchmark::kMillisecond);

void BM_EncodePageMessage(benchmark::State& state) {
  const std::string text = bigMessage();
  auto doc = json::parse(text);
  // The tree is parsed once outside the loop, so only serialisation is timed.
  for (auto _ : state) benchmark::DoNotOptimize(json::toText(*doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodePageMessage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavi
