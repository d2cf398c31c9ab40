// Runs a fixed number of ticks of one scenario so that callgrind can count
// the instructions of a tick; divide the collected total by the ticks:
//   valgrind --tool=callgrind --toggle-collect='tavi::tick(tavi::AppState&)' behaviour_tick_driver roam 10000
// The last argument picks the desktop: "quiet" (the core alone, the default)
// or "headless" (the in-memory desktop with its recording off).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/headless/headless.h"
#include "scenarios.h"

namespace {

template <class App>
int drive(App& app, std::string_view scenario, int ticks) {
  if (!tavi::bench::setUpScenario(app, scenario)) {
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
  }
  for (int i = 0; i < ticks; ++i) tavi::bench::tickOnce(app);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s roam|footprints|mouse|yarn|butterfly|idle|paused TICKS [quiet|headless]\n",
                 argv[0]);
    return 2;
  }
  std::string_view scenario = argv[1];
  int ticks = std::atoi(argv[2]);
  if (argc > 3 && std::string_view(argv[3]) == "headless") {
    tavi::testing::BareApp<tavi::HeadlessPlatform> app;
    app.platform.recordCalls = false;
    return drive(app, scenario, ticks);
  }
  tavi::testing::QuietApp app;
  return drive(app, scenario, ticks);
}
