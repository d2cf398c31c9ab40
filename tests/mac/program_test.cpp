// The program itself (gnustep/TaVi.app/Contents/MacOS/tavi) on an Xvfb
// display of its own, watched through the X server and driven as a person
// would: the menu's key equivalents (GNUstep's command key is Alt) and the
// pointer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/temp_dir.h"
#include "x11_tools.h"

extern "C" char** environ;

namespace tavi::testing {
namespace {

constexpr const char* kWalkingSettings =
    R"({"language":"en","sound":false,"volume":55,"size":48,"mischief":"calm","min":3,"max":3,"follow":8,)"
    R"("enabled":{"roam":true}})";
constexpr const char* kSettingsTitle = "TaVi \u2014 kestrovani";

// One run of the program (or of a probe built like it), with a home of its
// own; ended by the test, or killed when the test gives up on it.
class Program {
 public:
  explicit Program(std::string executable = std::string(TAVI_GNUSTEP_BUNDLE) + "/Contents/MacOS/tavi") {
    std::string settings = home / "Library/Application Support/TaVi/settings.json";
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    EXPECT_TRUE(writeFile(settings, kWalkingSettings).ok());
    std::vector<std::string> environment = {"HOME=" + home.path()};
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("HOME=", 0) != 0) environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {executable.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string log = home / "program.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }

  // The exit status once the program has ended within `seconds`.
  std::optional<int> exitStatus(double seconds) {
    int status = 0;
    bool ended = eventually(seconds, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return std::nullopt;
    pid_ = 0;
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-WTERMSIG(status));
  }

  std::string log() { return readFile(home / "program.log").ok() ? readFile(home / "program.log").value() : ""; }

  TempDir home;

 private:
  pid_t pid_ = 0;
};

std::optional<XWindow> theCat() {
  auto cats = shownWindows("tavi", 48, 48);
  if (cats.size() != 1) return std::nullopt;
  return cats[0];
}

bool catAt(int x, int y) {
  auto cat = theCat();
  return cat && cat->x == x && cat->y == y;
}

// The screen's height in X pixels, from the root window.
int screenHeight() {
  std::string info = commandOutput("xwininfo -root");
  auto at = info.find("Height: ");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 8));
}

int screenWidth() {
  std::string info = commandOutput("xwininfo -root");
  auto at = info.find("Width: ");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 7));
}

TEST(MacProgram, StartsPausedWithTheCatResumesWalkingAndQuitsWithStatusZero) {
  Program program;
  ASSERT_TRUE(program.started());
  const int home = static_cast<int>(0.65 * screenWidth());
  const int bottom = screenHeight() - 48;
  ASSERT_TRUE(eventually(30, [&] { return catAt(home, bottom); })) << program.log();
  ASSERT_TRUE(eventually(5, [] { return shownWindowNamed(kSettingsTitle).has_value(); }));

  // "Pause or resume" hides the settings and sets the cat walking.
  ASSERT_TRUE(xdotool("key alt+p"));
  EXPECT_TRUE(eventually(5, [] { return !shownWindowNamed(kSettingsTitle); }));
  EXPECT_TRUE(eventually(5, [&] {
    auto cat = theCat();
    return cat && cat->x != home && cat->y == bottom;
  }));

  // "Quit TaVi" ends the program with status 0.
  ASSERT_TRUE(xdotool("key alt+q"));
  EXPECT_EQ(program.exitStatus(15), 0) << program.log();
}

TEST(MacProgram, TheCatIsDraggedWithThePointerAndADoubleClickOpensTheSettings) {
  Program program;
  ASSERT_TRUE(program.started());
  const int home = static_cast<int>(0.65 * screenWidth());
  const int bottom = screenHeight() - 48;
  ASSERT_TRUE(eventually(30, [&] { return catAt(home, bottom); })) << program.log();

  // Picked up by its middle and dropped 256 to the left and 500 up; the
  // paused cat stays where it was dropped.
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(home + 24) + " " + std::to_string(bottom + 24)));
  ASSERT_TRUE(xdotool("mousedown 1"));
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(home - 100) + " " + std::to_string(bottom - 200)));
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(home - 232) + " " + std::to_string(bottom - 476)));
  ASSERT_TRUE(xdotool("mouseup 1"));
  EXPECT_TRUE(eventually(15, [&] { return catAt(home - 256, bottom - 500); })) << program.log();

  // Resume, then pause again: the settings stay hidden and the cat still.
  ASSERT_TRUE(xdotool("key alt+p"));
  ASSERT_TRUE(eventually(15, [] { return !shownWindowNamed(kSettingsTitle); }));
  ASSERT_TRUE(xdotool("key alt+p"));
  std::optional<XWindow> still;
  ASSERT_TRUE(eventually(15, [&] {
    auto before = theCat();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    still = theCat();
    return before && still && before->x == still->x && before->y == still->y;
  }));

  // A double click on the cat brings the settings back.
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(still->x + 24) + " " + std::to_string(still->y + 24)));
  ASSERT_TRUE(xdotool("click --repeat 2 --delay 100 1"));
  EXPECT_TRUE(eventually(15, [] { return shownWindowNamed(kSettingsTitle).has_value(); })) << program.log();

  ASSERT_TRUE(xdotool("key alt+q"));
  EXPECT_EQ(program.exitStatus(15), 0) << program.log();
}

// The Dock, a Mac's application menu and a log-out send terminate: to the
// application, which ends the process from inside its run loop: the
// broadcast fetcher must be joined by then, not only on TaVi's own Quit.
// The probe says with its exit status whether it was (see terminate_main.cpp).
TEST(MacProgram, TerminateFromOutsideTheQuitMenuJoinsTheFetcherFirst) {
  Program program(TAVI_TERMINATE_PROBE);
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.exitStatus(60), 0) << program.log();
}

}  // namespace
}  // namespace tavi::testing
