// The entry point: reads the options, picks the desktop, seeds the
// generator, runs the cat.
#include <cstdio>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "platform/desktop.h"
#include "shell/command_line.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // Drops argv[0]; with argc of 0 both ends are argv itself, so the list is empty instead of
  // running off a missing program name.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  tavi::CommandLine options = tavi::parseCommandLine(args);
  tavi::BuildSettings build = tavi::buildSettings();
  // Help and version print to stdout and exit 0, misuse prints the problem and the usage to stderr
  // and exits 2; only Run goes on to open a desktop.
  switch (options.What) {
    case tavi::CommandLine::Action::Help:
      std::fputs(tavi::usageText().c_str(), stdout);
      return 0;
    case tavi::CommandLine::Action::Version:
      std::fputs(tavi::versionText(build.Version).c_str(), stdout);
      return 0;
    case tavi::CommandLine::Action::Misuse:
      std::fprintf(stderr, "tavi: %s\n%s", options.Problem.c_str(), tavi::usageText().c_str());
      return 2;
    case tavi::CommandLine::Action::Run:
      break;
  }
  auto platform = tavi::makeDesktopPlatform();
  // A build without a desktop backend is not an error: the note goes to stdout and the status
  // stays 0.
  if (!platform) {
    std::puts("TaVi: this build has no desktop backend; nothing to show.");
    return 0;
  }
  tavi::Random random = tavi::Random::fromEntropy();
  tavi::Environment env = tavi::currentEnvironment(platform->executablePath());
  tavi::StartOptions start;
  start.ShowSettings = options.ShowSettings;
  // runTaVi returns 0 on every path, including a start-up that stops early.
  return tavi::runTaVi(*platform, random, env, tavi::desktopKind(), build, start);
}
