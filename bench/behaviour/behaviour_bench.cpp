#include <benchmark/benchmark.h>

#include "platform/headless/headless.h"
#include "scenarios.h"

namespace tavi {
namespace {

using HeadlessApp = testing::BareApp<HeadlessPlatform>;

// On the in-memory desktop with its recording off: the core plus the
// desktop's bookkeeping (it still formats each call it would record).
void BM_TickHeadless(benchmark::State& state, const char* scenario) {
  HeadlessApp app;
  app.platform.recordCalls = false;
  if (!bench::setUpScenario(app, scenario)) state.SkipWithError("unknown scenario");
  for (int i = 0; i < 100; ++i) bench::tickOnce(app);
  for (auto _ : state) bench::tickOnce(app);
}

// On a desktop that does nothing: the core alone.
void BM_TickCore(benchmark::State& state, const char* scenario) {
  testing::QuietApp app;
  if (!bench::setUpScenario(app, scenario)) state.SkipWithError("unknown scenario");
  for (int i = 0; i < 100; ++i) bench::tickOnce(app);
  for (auto _ : state) bench::tickOnce(app);
}

BENCHMARK_CAPTURE(BM_TickHeadless, roam, "roam");
BENCHMARK_CAPTURE(BM_TickHeadless, footprints, "footprints");
BENCHMARK_CAPTURE(BM_TickHeadless, mouse, "mouse");
BENCHMARK_CAPTURE(BM_TickHeadless, yarn, "yarn");
BENCHMARK_CAPTURE(BM_TickHeadless, idle, "idle");
BENCHMARK_CAPTURE(BM_TickHeadless, paused, "paused");
BENCHMARK_CAPTURE(BM_TickCore, roam, "roam");
BENCHMARK_CAPTURE(BM_TickCore, footprints, "footprints");
BENCHMARK_CAPTURE(BM_TickCore, mouse, "mouse");
BENCHMARK_CAPTURE(BM_TickCore, yarn, "yarn");
BENCHMARK_CAPTURE(BM_TickCore, idle, "idle");
BENCHMARK_CAPTURE(BM_TickCore, paused, "paused");

}  // namespace
}  // namespace tavi
