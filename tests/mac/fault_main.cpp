// A program whose start-up meets a fault on the main thread, where AppKit's
// own handler would put up a modal alert and wait: TaVi's must end it.
#include <cstdlib>

#include "mac_support.h"
#include "platform/mac/mac_platform.h"

int main() {
  tavi::mac::MacPlatform platform;
  if (platform.open()) return 3;
  tavi::testing::RecordingDelegate delegate;
  platform.setDelegate(&delegate);
  tavi::mac::send<void>(platform.application(), platform.bridge().sel("taviNoSuchMethod"));
  return 4;
}
