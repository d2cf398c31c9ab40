// A whole program on the in-memory desktop, started as the real one starts:
// a temporary home, the source tree's resources, a seeded generator.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/files.h"
#include "core/state.h"
#include "platform/headless/headless.h"
#include "shell/delegate.h"
#include "shell/startup.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace tavi::testing {

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct TestApp {
  explicit TestApp(std::uint64_t seed = 1) : random(seed), state(platform, random), delegate(state) {
    platform.loadEverything = true;
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share");
    std::filesystem::create_directory_symlink(sourceResources(), root / "share/tavi");
    env.executable = root / "bin/tavi";
    env.workingDirectory = root.path();
    env.home = root / "home";
    // Addresses that cannot be reached, so that no fetcher starts and no
    // name is looked up; a test that needs the fetcher points these at a
    // loopback service of its own.
    state.build.ServiceURL = "https://service.invalid";
    state.build.ServiceFallbackURL = "https://fallback.invalid";
    state.build.SupportURL = "https://t.me/tavi_support_test";
  }

  std::string settingsPath() const { return root / "home/.config/TaVi/settings.json"; }

  // Runs start-up; the program is then paused with the settings shown.
  StartResult start() { return startUp(state, delegate, env, Desktop::Linux); }

  // Starts, then resumes the pet as F2 would, with no activity chosen yet.
  void startRunning() {
    start();
    platform.pressHotkey();
  }

  TempDir root;
  HeadlessPlatform platform;
  Random random;
  AppState state;
  TaViDelegate delegate;
  Environment env;
};

}  // namespace tavi::testing
