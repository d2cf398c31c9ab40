// Two TaVi processes of one user share one settings folder (two displays, a
// remote session). Saving at the same moment must neither tear a file a
// reader sees nor make a save fail that the other's save got in the way of;
// and of two running programs only the first writes at all.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/autostart.h"
#include "core/config_file.h"
#include "core/desktop_prefs.h"
#include "core/files.h"
#include "studio/pixel_store.h"
#include "studio/studio_support.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;

Config configFor(std::int64_t n) {
  Config c = materialiseDefaults();
  c.Min = 3 + n % 297;
  c.Max = 300 + n / 297 % 300;
  return c;
}

struct Folder {
  std::string dir;
  std::string settings() const { return dir + "/settings.json"; }
  std::string prefs() const { return dir + "/desktop.json"; }
  std::string entry() const { return dir + "/autostart/app.tavi.TaVi.desktop"; }
};

// A child's saves: each file in turn, `rounds` times; its exit status is the
// number of saves that failed (at most 255).
[[noreturn]] void saveInTurn(const Folder& f, int writer, int rounds) {
  int failed = 0;
  for (int i = 0; i < rounds; ++i) {
    if (saveConfig(f.settings(), configFor(writer * 1000 + i)).failed()) ++failed;
    DesktopPrefs prefs;
    prefs.CatMonitor = "writer " + std::to_string(writer) + " round " + std::to_string(i);
    if (saveDesktopPrefs(f.prefs(), prefs).failed()) ++failed;
    if (setAutostart(f.entry(), "/opt/tavi-" + std::to_string(writer) + "/tavi", true).failed()) ++failed;
  }
  ::_exit(failed > 255 ? 255 : failed);
}

TEST(TwoWriters, SavingAtOnceTearsNothingAndFailsNothing) {
  testing::TempDir home;
  Folder f{home / "TaVi"};
  ASSERT_TRUE(saveConfig(f.settings(), configFor(0)).ok());
  constexpr int kRounds = 300;
  std::vector<pid_t> children;
  for (int writer = 1; writer <= 2; ++writer) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) saveInTurn(f, writer, kRounds);
    children.push_back(child);
  }

  // Read while they write, as the other program or the next start would.
  int reads = 0, torn = 0;
  std::vector<std::string> seen;
  std::vector<int> statuses(children.size(), -1);
  for (bool running = true; running;) {
    running = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (statuses[i] != -1) continue;
      int status = 0;
      if (::waitpid(children[i], &status, WNOHANG) == children[i]) {
        statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
      } else {
        running = true;
      }
    }
    auto text = readFile(f.settings());
    ++reads;
    bool whole = false;
    if (text.ok()) {
      auto doc = json::parse(text.value());
      Config c;
      whole = doc && readConfig(*doc, c) && text.value() == encodeSettingsFile(c);
    }
    if (!whole) {
      ++torn;
      if (seen.size() < 3) seen.push_back(text.ok() ? text.value() : text.status().message());
    }
    auto prefs = readFile(f.prefs());
    if (prefs.ok() && !json::parse(prefs.value())) ++torn;
  }
  for (int status : statuses) EXPECT_EQ(status, 0) << "saves reported as failed (of " << 3 * kRounds << ")";
  EXPECT_EQ(torn, 0) << "of " << reads << " reads; e.g. " << ::testing::PrintToString(seen);
  EXPECT_TRUE(autostartEnabled(f.entry()));
  // Nothing left beside the files.
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(f.dir)) left.push_back(e.path().lexically_relative(f.dir));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"autostart", "autostart/app.tavi.TaVi.desktop", "desktop.json",
                                            "settings.json"}));
}

// Waits for one byte on `fd`; false when the writer end closed first.
bool await(int fd) {
  char byte = 0;
  return ::read(fd, &byte, 1) == 1;
}

// Runs `body` in a child process (the read-only state is the process's for
// good) and returns its exit status; the child reports its findings itself.
template <typename Body>
int inChild(Body body) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int expectInChild(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "not so: %s\n", what);
  return ok ? 0 : 1;
}

TEST(TwoWriters, ASecondProgramOfTheUserRunsReadOnlyAndSaysSo) {
  int status = inChild([] {
    testing::TestApp app;
    std::string dir = app.root / "home/.config/TaVi";
    fs::create_directories(dir);
    Config stored = configFor(7);
    if (saveConfig(app.settingsPath(), stored).failed()) return 100;
    testing::writeText(dir + "/.settings.json.tmp-5", "a save of the first program, under way");

    // The first program: holds the folder until told to end.
    int ready[2], end[2];
    if (::pipe(ready) != 0 || ::pipe(end) != 0) return 101;
    pid_t first = ::fork();
    if (first == 0) {
      ::close(end[1]);
      char answer = claimSharedFiles(dir) == SharedFiles::Writable ? 'W' : 'R';
      static_cast<void>(::write(ready[1], &answer, 1));
      await(end[0]);
      ::_exit(0);
    }
    char answer = 0;
    if (::read(ready[0], &answer, 1) != 1 || answer != 'W') return 102;

    int fails = 0;
    app.start();
    fails += expectInChild(sharedFilesReadOnly(), "the second program is read-only");
    const auto& menu = app.platform.menuEntries;
    fails += expectInChild(!menu.empty() && menu.front().Title.find("Read-only") != std::string::npos,
                           "the menu says so first");
    Status saved = saveConfig(app.settingsPath(), configFor(8));
    fails += expectInChild(saved.failed() && saved.message().find(kReadOnlyMessage) != std::string::npos,
                           "a save is refused, saying why");
    fails += expectInChild(loadConfig(app.settingsPath()) == stored, "the file is as the first program left it");
    fails += expectInChild(saveDesktopPrefs(dir + "/desktop.json", DesktopPrefs{}).failed(), "prefs refused");
    fails += expectInChild(setAutostart(dir + "/entry.desktop", "/usr/bin/tavi", false).failed(), "removal refused");
    Random random(1);
    fails += expectInChild(savePixelPayload(random, dir, testing::validPrefs(), testing::sprites()).failed() &&
                               !fs::exists(dir + "/pixel-studio"),
                           "the studio is refused before anything is written");
    fails += expectInChild(fs::exists(dir + "/.settings.json.tmp-5"), "the first program's temporary stays");

    // Once the first has ended, the next program writes.
    ::close(end[1]);
    ::waitpid(first, nullptr, 0);
    int next = inChild([&] { return claimSharedFiles(dir) == SharedFiles::Writable ? 0 : 1; });
    fails += expectInChild(next == 0, "the next program after the first ended writes");
    return fails;
  });
  EXPECT_EQ(status, 0) << "see the child's findings above";
}

TEST(TwoWriters, OneProgramClaimingAgainStaysTheWriter) {
  int status = inChild([] {
    testing::TempDir home;
    bool ok = claimSharedFiles(home / "TaVi") == SharedFiles::Writable &&
              claimSharedFiles(home / "TaVi") == SharedFiles::Writable && !sharedFilesReadOnly() &&
              saveConfig(home / "TaVi/settings.json", configFor(1)).ok();
    return ok ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tavi
