// The real program, but with the maker's service on a loopback HTTPS server
// inside the same process: the desktop test of owner broadcasts starts this
// instead of `tavi`. The feed always offers one message, stamped with the
// wall clock, so the program may show it as soon as the cat is awake.
//
//   tavi_loopback_feed    (prints "feed <url>" on standard output first)
#include <chrono>
#include <cstdio>

#include "core/build_settings.h"
#include "feeds.h"
#include "https_server.h"
#include "platform/desktop.h"
#include "shell/startup.h"

int main() {
  using namespace tavi;
  testing::HttpsServer server([](testing::Exchange& ex) {
    auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    BroadcastMessage m = testing::message();
    m.Title = "Hello from the loopback feed";
    ex.send(testing::answer(200, testing::feedText(testing::feed(m, now)), "Content-Type: application/json\r\n"));
  });
  std::printf("feed %s\n", server.url().c_str());
  std::fflush(stdout);

  auto platform = makeDesktopPlatform();
  if (!platform) return 1;
  Random random = Random::fromEntropy();
  Environment env = currentEnvironment(platform->executablePath());
  BuildSettings build = buildSettings();
  build.ServiceURL = server.url();
  build.ServiceFallbackURL = server.url();
  build.FeedCAFile = testing::trustedAuthorityFile();
  build.FeedNoProxy = "*";
  return runTaVi(*platform, random, env, desktopKind(), build);
}
