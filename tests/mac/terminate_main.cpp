// The program told to quit the way the Dock, the application menu of a
// Mac or a log-out tell it: `terminate:` sent straight to the application,
// past TaVi's own Quit. The application then ends the process itself, from
// inside the run loop. The exit status says what happened:
//   0  the broadcast fetcher had been stopped and joined before the end
//   3  the process ended with the fetcher thread still running
//   2  start-up did not get as far as a running fetcher
//   4  the application's run returned instead of ending the process
#include <cstdlib>
#include <memory>

#include "broadcast/fetcher.h"
#include "core/paths.h"
#include "core/state.h"
#include "platform/mac/mac_platform.h"
#include "shell/delegate.h"
#include "shell/startup.h"

namespace {

std::shared_ptr<tavi::BroadcastFetcher> watched;

// Runs inside exit(), before the handlers the libraries registered earlier.
void checkJoined() {
  if (watched && watched->running()) std::_Exit(3);
}

}  // namespace

int main() {
  using namespace tavi;
  mac::MacPlatform platform;
  Random random(7);
  AppState s(platform, random);
  // Nothing listens there: each refresh fails at once and the thread waits.
  s.build.ServiceURL = "https://127.0.0.1:9";
  s.build.ServiceFallbackURL = "https://127.0.0.1:9";
  s.build.SupportURL = "https://127.0.0.1:9/support";
  TaViDelegate delegate(s);
  Environment env = currentEnvironment(platform.executablePath());
  if (startUp(s, delegate, env, Desktop::Mac) != StartResult::Started) return 2;
  watched = s.broadcast.broadcastFetcher;
  if (!watched || !watched->running()) return 2;
  std::atexit(checkJoined);
  mac::Bridge& b = platform.bridge();
  b.msg<void>(platform.application(), "performSelector:withObject:afterDelay:", b.sel("terminate:"), mac::nil, 0.5);
  platform.run();
  return 4;
}
