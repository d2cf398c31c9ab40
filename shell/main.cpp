// The entry point: picks the desktop, seeds the generator, runs the cat.
#include <cstdio>

#include "core/build_settings.h"
#include "platform/desktop.h"
#include "shell/startup.h"

int main() {
  auto platform = tavi::makeDesktopPlatform();
  if (!platform) {
    std::puts("TaVi: this build has no desktop backend; nothing to show.");
    return 0;
  }
  tavi::Random random = tavi::Random::fromEntropy();
  tavi::Environment env = tavi::currentEnvironment(platform->executablePath());
  return tavi::runTaVi(*platform, random, env, tavi::desktopKind(), tavi::buildSettings());
}
