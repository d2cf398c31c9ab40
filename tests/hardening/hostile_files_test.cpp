// Files and inputs that a user's machine can hand the program by accident:
// special files where the state files belong, huge or absurdly nested JSON,
// crashes that leave temporaries, dotfile managers' symlinks. Each case gives
// the fallback the program has for an invalid file (or does the right thing
// through the link), without growing memory, hanging or crashing. Every case
// runs in a child process on a 1 MB stack, watched from outside, so a
// regression fails the test instead of taking the machine with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "broadcast/broadcast_manager.h"
#include "core/config_file.h"
#include "core/files.h"
#include "core/prefs.h"
#include "settings/settings_support.h"
#include "studio/pixel_store.h"
#include "studio/png.h"
#include "support/small_stack.h"
#include "support/test_app.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

constexpr std::size_t kMB = 1024 * 1024;

// Collects what went wrong in a case; empty when it held up.
struct Findings {
  // Holds every failed expectation of one case, joined by "; ", so a case reports all its failures
  // at once instead of stopping at the first.
  std::string text;
  // Appends only when the check failed, with no separator before the first entry: failing "a" then
  // "b" gives "a; b".
  void expect(bool ok, const std::string& what) {
    if (!ok) text += (text.empty() ? "" : "; ") + what;
  }
};

// The child prints the name beside its findings, and the test prints it beside the verdict, since
// only the exit status crosses the fork.
struct Case {
  const char* name;
  std::function<void(TestApp&, Findings&)> run;
};

// ru_maxrss is the process's high-water mark in kilobytes on Linux and never falls, so the
// difference of two readings is how far a step raised the peak.
long peakKilobytes() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The second field of statm counts resident pages; with 4096-byte pages, 1000 pages give 4000 KB.
// If the file cannot be read, both fields stay 0 and the answer is 0.
long residentKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the case in a child; answers what went wrong, or "".
std::string runIsolated(const Case& c) {
  // Flushes before forking so text still buffered in the parent is not written a second time by
  // the child.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    Findings f;
    // On a small stack, a reader that recursed once per nesting level would overflow and crash
    // instead of passing on a large default stack.
    testing::runOnStack(1 * kMB, [&] {
      // Built inside the child, so whatever the case does to the app and its state dies with the
      // child and never reaches the parent or the next case.
      TestApp app;
      c.run(app, f);
    });
    // Printed from the child because the parent learns only the exit code.
    if (!f.text.empty()) std::fprintf(stderr, "%s: %s\n", c.name, f.text.c_str());
    std::fflush(nullptr);
    ::_exit(f.text.empty() ? 0 : 1);
  }
  // Generous limits for a loaded machine and sanitizer builds; what they
  // catch is a read of /dev/zero (gigabytes in seconds) or a blocked open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls with WNOHANG every 10 ms so the parent can measure memory and time while the child still
  // runs.
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      // A non-zero exit means the child has already printed its findings to standard error.
      if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "failed (see above)";
      // A child that ends on a signal, such as a stack overflow, is reported by signal number.
      return "crashed with signal " + std::to_string(WTERMSIG(status));
    }
    std::string stop;
    // 1536 × 1024 KB is 1.5 GB. When both limits are exceeded, the time message overwrites the
    // memory one.
    if (residentKilobytes(child) > 1536L * 1024) stop = "memory grew past 1.5 GB";
    if (std::chrono::steady_clock::now() > deadline) stop = "still running after 60 s";
    // After SIGKILL the child is reaped with a blocking wait, so it leaves no zombie.
    if (!stop.empty()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return stop;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string settingsDir(TestApp& app) { return parentDirectory(app.settingsPath()); }
std::string studioDir(TestApp& app) { return settingsDir(app) + "/pixel-studio"; }

// The error_code overload gives an empty list when the studio directory does not exist, instead of
// throwing.
std::vector<std::string> generations(TestApp& app) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(studioDir(app), ec)) {
    if (e.path().filename().string().rfind("gen-", 0) == 0) out.push_back(e.path().filename().string());
  }
  return out;
}

// Most significant byte first, as PNG stores integers: be32(96) gives the bytes 00 00 00 60.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The smallest sprite the studio takes: a PNG signature and a 96 x 96 header.
std::string tinyPng() {
  // The 13 bytes of header data are width, height, bit depth 8 and colour type 6, then zero
  // compression, filter and interlace. The CRC covers the type and the data.
  std::string header = "IHDR" + be32(96) + be32(96) + std::string("\x08\x06\0\0\0", 5);
  // Signature, then length, chunk and CRC. No image data or end chunk follows.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + header + be32(pngCrc32(header));
}

// Twenty copies of the same sprite, base64 encoded as the page sends them.
std::vector<std::string> smallSprites() { return std::vector<std::string>(20, testing::base64(tinyPng())); }

// A studio save as the page sends it, with small sprites.
std::string studioMessage(const json::Value& prefs) {
  json::Value payload = {{"preferences", prefs}, {"sprites", smallSprites()}};
  return R"({"command":"studio","payload":)" + json::encode(payload) + "}";
}

json::Value numbered(int n) {
  return {{"breed", 1},      {"eyes", 2}, {"collar", 3}, {"bowlSoft", 4},
          {"bowlBright", 5}, {"tree", 6}, {"litter", 7}, {"n", n}};
}

// The studio's "n" as the program holds it now; -1 when there is none.
double shownNumber(TestApp& app) { return prefNumber(app.state.studio.pixelPrefs, "n").value_or(-1); }

// Writes through the store directly, before the app has started, to set up a studio that is
// already on disk.
bool saveStudio(TestApp& app, int n) {
  return savePixelPayload(app.random, settingsDir(app), numbered(n), smallSprites()).ok();
}

// Creates the parent first because the settings directory may not exist yet. A relative target
// resolves from the link's own directory.
void symlinkTo(const std::string& target, const std::string& link) {
  fs::create_directories(fs::path(link).parent_path());
  fs::create_symlink(target, link);
}

const std::string kSaved = "window.pixelSaved&&window.pixelSaved(true)";

const Case kCases[] = {
    {"settings file a symlink to /dev/zero",
     [](TestApp& app, Findings& f) {
       // /dev/zero never ends, so reading it whole would grow memory until the watcher kills the
       // child.
       symlinkTo("/dev/zero", app.settingsPath());
       app.start();
       f.expect(app.state.currentConfig == materialiseDefaults(), "not the defaults");
       // Falling back to the defaults must not overwrite the user's link.
       f.expect(fs::is_symlink(app.settingsPath()), "the link was replaced");
     }},
    {"studio state a symlink to /dev/zero",
     [](TestApp& app, Findings& f) {
       f.expect(saveStudio(app, 1), "studio not saved");
       // The current generation's state file is swapped for the link, while the rest of that
       // generation stays valid.
       std::string state = pixelDirectory(settingsDir(app)) + "/state.json";
       fs::remove(state);
       symlinkTo("/dev/zero", state);
       app.start();
       f.expect(app.state.studio.pixelPrefs.is_null(), "preferences read from /dev/zero");
       f.expect(fs::is_symlink(state), "the link was replaced");
     }},
    {"receipts file a symlink to /dev/zero",
     [](TestApp& app, Findings& f) {
       symlinkTo("/dev/zero", settingsDir(app) + "/" + std::string(kReceiptsFileName));
       app.start();
       // The manager must exist and be disabled: the receipts are refused rather than read.
       f.expect(app.state.broadcast.broadcastManager && app.state.broadcast.broadcastManager->Disabled(),
                "receipts not refused");
     }},
    {"settings file a 10 MB JSON array",
     [](TestApp& app, Findings& f) {
       fs::create_directories(settingsDir(app));
       {
         std::ofstream out(app.settingsPath(), std::ios::binary);
         // Odd positions become commas, so the chunk is 32,768 "0," pairs. 160 chunks, each
         // followed by one more element, give 5,243,040 elements in about 10.5 MB.
         std::string chunk(64 * 1024, '0');
         for (std::size_t i = 1; i < chunk.size(); i += 2) chunk[i] = ',';
         out << '[';
         for (int i = 0; i < 160; ++i) out << chunk << (i + 1 < 160 ? "0," : "0");
         out << ']';
       }
       long before = peakKilobytes();
       app.start();
       f.expect(app.state.currentConfig == materialiseDefaults(), "not the defaults");
       long grown = peakKilobytes() - before;
       // 64 × 1024 KB, so the peak may rise by less than 64 MB for a 10 MB file.
       f.expect(grown < 64 * 1024, "peak memory grew by " + std::to_string(grown / 1024) + " MB");
     }},
    {"studio preferences nested 9,990 deep",
     [](TestApp& app, Findings& f) {
       app.start();
       // The brackets sit inside preferences, the payload and the message, so the whole document
       // nests a few levels deeper than 9,990.
       std::string deep = std::string(9'990, '[') + std::string(9'990, ']');
       std::string prefs = R"({"breed":1,"eyes":1,"collar":1,"bowlSoft":1,"bowlBright":1,"tree":1,"litter":1,"x":)";
       std::string sprites = json::encode(json::Value(smallSprites()));
       std::string payload = R"({"preferences":)" + prefs + deep + R"(},"sprites":)" + sprites + "}";
       auto answers = testing::post(app, R"({"command":"studio","payload":)" + payload + "}");
       f.expect(answers.empty(), "answered a message too deep to read");
       // The same payload again, this time as a numbered call with id 3, because plain messages
       // and calls are answered by different routes.
       answers = testing::post(app, testing::rpcMessage(3, "studio", payload));
       f.expect(answers.empty(), "answered a call too deep to read");
       f.expect(generations(app).empty(), "stored it");
     }},
    {"backup import from a named pipe",
     [](TestApp& app, Findings& f) {
       app.start();
       // With no writer, opening the pipe for reading blocks, so a hang here is caught by the 60 s
       // deadline.
       std::string pipe = app.root / "backup.fifo";
       f.expect(::mkfifo(pipe.c_str(), 0600) == 0, "mkfifo");
       app.platform.openPanelAnswer = pipe;
       f.expect(testing::post(app, R"({"command":"importBackup"})").empty(), "answered");
     }},
    {"backup import from /dev/zero",
     [](TestApp& app, Findings& f) {
       app.start();
       app.platform.openPanelAnswer = "/dev/zero";
       f.expect(testing::post(app, R"({"command":"importBackup"})").empty(), "answered");
     }},
    {"many studio saves keep two generations",
     [](TestApp& app, Findings& f) {
       app.start();
       // Every one of the twelve saves must be answered as stored, while the older generations are
       // pruned as the saves go on.
       for (int i = 0; i < 12; ++i) {
         auto answers = testing::post(app, studioMessage(numbered(i)));
         f.expect(answers == std::vector<std::string>{kSaved}, "save " + std::to_string(i) + " not stored");
       }
       f.expect(generations(app).size() == 2, std::to_string(generations(app).size()) + " generations");
       f.expect(shownNumber(app) == 11, "not the last save's preferences");
     }},
    {"temporaries of crashed writes removed at start",
     [](TestApp& app, Findings& f) {
       f.expect(saveStudio(app, 1), "studio not saved");
       std::string predecessor = fs::path(pixelDirectory(settingsDir(app))).filename();
       f.expect(saveStudio(app, 2), "studio not saved");
       std::string current = fs::path(pixelDirectory(settingsDir(app))).filename();
       // One save died half way after the current one; one generation is
       // from before the predecessor, left by an older version.
       auto currentTime = fs::last_write_time(studioDir(app) + "/" + current);
       // gen-7 is dated 5 s after the current generation and holds a partial sprite.
       testing::writeText(studioDir(app) + "/gen-7/cat0.png", "half");
       fs::last_write_time(studioDir(app) + "/gen-7", currentTime + std::chrono::seconds(5));
       testing::writeText(studioDir(app) + "/gen-6/state.json", "{}");
       // gen-6 is dated five hours before the current one.
       fs::last_write_time(studioDir(app) + "/gen-6", currentTime - std::chrono::hours(5));
       std::vector<std::string> stale = {studioDir(app) + "/current.tmp", settingsDir(app) + "/.broadcast-12345",
                                         app.settingsPath() + ".tmp", settingsDir(app) + "/.settings.json.tmp-9",
                                         studioDir(app) + "/.current.json.tmp-77"};
       for (const auto& p : stale) testing::writeText(p, "{");
       app.start();
       for (const auto& p : stale) f.expect(!fs::exists(p), p + " left");
       auto gens = generations(app);
       std::sort(gens.begin(), gens.end());
       // Both planted generations must be gone, whether newer or older than the current one.
       std::vector<std::string> kept = {current, predecessor};
       std::sort(kept.begin(), kept.end());
       f.expect(gens == kept, "generations not the current and the one before");
       f.expect(shownNumber(app) == 2, "not the current preferences");
     }},
    {"settings file a symlink, saved through the link",
     [](TestApp& app, Findings& f) {
       std::string target = app.root / "home/dotfiles/tavi.json";
       Config stored = testing::onlyEnabled({"walk"});
       testing::writeText(target, encodeSettingsFile(stored));
       // Relative target, so the program must follow it from the link's directory.
       symlinkTo("../../dotfiles/tavi.json", app.settingsPath());
       app.start();
       f.expect(app.state.currentConfig == stored, "not read through the link");
       Config next = testing::onlyEnabled({"sleep"});
       testing::post(app, R"({"command":"save","config":)" + testing::configJSON(next) + "}");
       f.expect(app.state.currentConfig == next, "not saved");
       // The save must write through the link, leaving the link in place.
       f.expect(fs::is_symlink(app.settingsPath()), "the link was replaced");
       auto text = readFile(target);
       f.expect(text.ok() && text.value() == encodeSettingsFile(next), "the link's target not updated");
       auto beside = fs::directory_iterator(fs::path(target).parent_path());
       // Exactly one entry beside the target, so any temporary used for the write was renamed over
       // the target or removed.
       f.expect(std::distance(beside, fs::directory_iterator()) == 1, "a temporary left beside the target");
     }},
};

TEST(HostileFiles, EachGivesTheFallbackWithoutGrowthHangOrCrash) {
  // Each case runs in its own child, one after another, so a failing or crashing case still lets
  // the others run, and the case's name labels its verdict.
  for (const Case& c : kCases) EXPECT_EQ(runIsolated(c), "") << c.name;
}

}  // namespace
}  // namespace tavi
