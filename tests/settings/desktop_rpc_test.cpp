// The page's "desktop" calls: the autostart entry and the desktop
// preferences, on the in-memory desktop with real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/autostart.h"
#include "core/desktop_prefs.h"
#include "core/files.h"
#include "settings/settings_support.h"

namespace tavi {
namespace {

using testing::call;
using testing::TestApp;
namespace fs = std::filesystem;

// Paths are built under app.root, so each TestApp reads and writes only inside its own folder
// tree. The tests check these exact places for the autostart entry and for the desktop preferences
// file.
std::string entryPath(TestApp& app) { return app.root / "home/.config/autostart/app.tavi.TaVi.desktop"; }
std::string prefsPath(TestApp& app) { return app.root / "home/.config/TaVi/desktop.json"; }

TEST(DesktopRPC, AutostartSwitchWritesAndRemovesTheEntryAndReportsItsTruth) {
  TestApp app;
  app.start();
  const std::string entry = entryPath(app);
  // The two expected answers differ only in "autostart". The prefs part holds the default desktop
  // preferences, since no test here saved any before these calls.
  const std::string off =
      R"({"autostart":false,"ok":true,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})";
  const std::string on =
      R"({"autostart":true,"ok":true,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})";

  // A null request only reads: it reports the switch as off, and the check below proves that no
  // config folder was created by reading.
  EXPECT_EQ(call(app, "desktop", "null"), off);
  EXPECT_FALSE(fs::exists(app.root / "home/.config")) << "reading writes nothing";

  // Switching on writes an entry whose Exec line carries the running executable's path. The file's
  // permission bits are 0600, and settings.json is left alone.
  EXPECT_EQ(call(app, "desktop", R"({"autostart":true})"), on);
  auto text = readFile(entry);
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text.value().find("\nExec=" + app.state.executablePath + "\n"), std::string::npos) << text.value();
  struct stat st {};
  ASSERT_EQ(::stat(entry.c_str(), &st), 0);
  // Masking st_mode with 0777 keeps only the permission bits, so the file-type bits do not affect
  // the comparison.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(app.root / "home/.config/TaVi/settings.json")) << "the settings file is not touched";

  // The entry is the truth: the session's own switch, or removing it by hand.
  testing::writeText(entry, text.value() + "Hidden=true\n");
  // An entry carrying Hidden=true counts as off, the same as no entry at all. The answer is read
  // from the file on each call, not from a remembered switch.
  EXPECT_EQ(call(app, "desktop", "null"), off);
  fs::remove(entry);
  EXPECT_EQ(call(app, "desktop", "null"), off);

  EXPECT_EQ(call(app, "desktop", R"({"autostart":true})"), on);
  EXPECT_EQ(call(app, "desktop", R"({"autostart":false})"), off);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(call(app, "desktop", R"({"autostart":false})"), off) << "removing an absent entry is fine";
}

// A regular file sits where the autostart folder should be, so creating the entry fails. The
// answer then says ok false and autostart false, which matches what is on disk.
TEST(DesktopRPC, AFailedWriteAnswersNotOkWithTheTruth) {
  TestApp app;
  app.start();
  // A directory where the entry's folder should be: the entry cannot be made.
  testing::writeText(app.root / "home/.config/autostart", "not a folder");
  EXPECT_EQ(
      call(app, "desktop", R"({"autostart":true})"),
      R"({"autostart":false,"ok":false,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})");
  // Requests of the wrong shape get the same not-ok answer: a non-boolean switch, a top-level
  // array, a non-boolean preference, or a bare string. None of them creates the preferences file.
  for (const char* bad :
       {R"({"autostart":"yes"})", R"([true])", R"({"prefs":{"openSettingsAtStart":3}})", R"("text")"}) {
    EXPECT_EQ(
        call(app, "desktop", bad),
        R"({"autostart":false,"ok":false,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})")
        << bad;
  }
  EXPECT_FALSE(fs::exists(prefsPath(app)));
}

TEST(DesktopRPC, PreferencesAreStoredBesideTheSettingsAndReadAtStart) {
  const char* changed =
      R"({"autostart":false,"ok":true,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":false,"quietInFullScreen":true,"sleepWhenAway":false}})";
  TestApp app;
  app.start();
  // The key "unknown" is dropped: both the answer and the stored file list only the six known
  // preferences.
  EXPECT_EQ(call(app, "desktop", R"({"prefs":{"openSettingsAtStart":false,"unknown":1}})"), changed);
  // The cat's monitor is the drop's to choose.
  EXPECT_EQ(call(app, "desktop", R"({"prefs":{"catMonitor":"DUMMY1 1280x720+1024+48"}})"), changed);
  // The file is written with two-space indentation and keys in alphabetical order, with no newline
  // at the end. catMonitor is still empty after the call above that sent one.
  EXPECT_EQ(readFile(prefsPath(app)).value(),
            "{\n  \"awayMinutes\": 5,\n  \"catMonitor\": \"\",\n  \"keepToFloor\": false,\n  \"openSettingsAtStart\": "
            "false,\n  \"quietInFullScreen\": true,\n  \"sleepWhenAway\": false\n}");
  EXPECT_FALSE(fs::exists(app.root / "home/.config/TaVi/settings.json"));

  // Next start: no settings window, the cat plays at once.
  TestApp next;
  // The stored file is copied into a fresh app's tree, so the second start reads the preferences
  // from disk rather than from memory.
  testing::writeText(next.root / "home/.config/TaVi/desktop.json", readFile(prefsPath(app)).value());
  ASSERT_EQ(next.start(), StartResult::Started);
  EXPECT_EQ(call(next, "desktop", "null"), changed);
  // With openSettingsAtStart false, start leaves the cat running, does not pause for settings, and
  // keeps the settings window hidden.
  EXPECT_TRUE(next.state.run.running);
  EXPECT_FALSE(next.state.run.pausedForSettings);
  EXPECT_FALSE(next.platform.object(next.state.page.settingsWindow).visible);

  // --settings still opens them.
  TestApp asked;
  testing::writeText(asked.root / "home/.config/TaVi/desktop.json", "{\"openSettingsAtStart\":false}");
  // startUp is called directly so the test can pass StartOptions{true}. The window is then shown
  // and the cat is not running, even though the stored file turns openSettingsAtStart off.
  ASSERT_EQ(startUp(asked.state, asked.delegate, asked.env, Desktop::Linux, StartOptions{true}), StartResult::Started);
  EXPECT_FALSE(asked.state.run.running);
  EXPECT_TRUE(asked.platform.object(asked.state.page.settingsWindow).visible);
}

// On Desktop::Mac the answer's autostart is null rather than a boolean, and a request to switch it
// on answers ok false with the preferences unchanged.
TEST(DesktopRPC, TheMacHasNoAutostartEntry) {
  TestApp app;
  ASSERT_EQ(startUp(app.state, app.delegate, app.env, Desktop::Mac), StartResult::Started);
  EXPECT_EQ(
      call(app, "desktop", R"({"autostart":true})"),
      R"({"autostart":null,"ok":false,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})");
}

// Each row pairs an absolute path with its expected Exec value. Plain paths go in as they are,
// non-ASCII letters included. A path with a space, a double quote, a dollar sign or a backslash is
// wrapped in quotes. Inside the quotes each of those three characters gets a backslash, and the
// entry format then doubles every backslash, so one backslash in the path becomes four.
TEST(AutostartEntry, ExecCarriesAnyAbsolutePath) {
  struct Row {
    std::string path;
    std::string exec;
  };
  const Row rows[] = {
      {"/usr/bin/tavi", "/usr/bin/tavi"},
      {"/home/a b/.local/bin/tavi", R"("/home/a b/.local/bin/tavi")"},
      {R"(/opt/"q"$x\y/tavi)", R"("/opt/\\"q\\"\\$x\\\\y/tavi")"},
      {"/opt/گربه/tavi", "/opt/گربه/tavi"},
  };
  for (const Row& r : rows) {
    auto entry = autostartEntry(r.path);
    ASSERT_TRUE(entry.ok()) << r.path;
    EXPECT_NE(entry.value().find("\nExec=" + r.exec + "\n"), std::string::npos) << entry.value();
    // TryExec is rebuilt here by a different rule: no quotes, each backslash doubled, and each
    // space written as \s. For example "/home/a b/.local/bin/tavi" becomes
    // "/home/a\sb/.local/bin/tavi".
    std::string tryExec;
    for (char ch : r.path)
      tryExec += ch == '\\' ? std::string("\\\\") : ch == ' ' ? std::string("\\s") : std::string(1, ch);
    EXPECT_NE(entry.value().find("\nTryExec=" + tryExec + "\n"), std::string::npos) << entry.value();
  }
  // What no entry can carry so that the desktop starts it.
  for (const char* path :
       {"tavi", "/opt/a\nb/tavi", "/opt/100%/tavi", "/opt/\xff/tavi", "/opt/\xc3/tavi", "/opt/\xed\xa0\x80/tavi"}) {
    // Each of these must be refused: a relative name, a path with a newline, one with a percent
    // sign, and paths with byte sequences that are not well-formed UTF-8.
    EXPECT_FALSE(autostartEntry(path).ok()) << path;
  }
}

// When the executable path holds a character no entry can carry, the answer adds autostartRefused
// "path", ok is false, no entry is written, and the switch stays off.
TEST(DesktopRPC, AnEntryTheDesktopCouldNotStartIsRefusedAndSaysWhy) {
  TestApp app;
  app.start();
  // The path is changed after start, so the refusal comes from the path checked at the time of the
  // call.
  app.state.executablePath = "/opt/100%/bin/tavi";
  const std::string refused =
      R"({"autostart":false,"autostartRefused":"path","ok":false,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})";
  EXPECT_EQ(call(app, "desktop", R"({"autostart":true})"), refused);
  EXPECT_FALSE(fs::exists(entryPath(app)));
  // Switching off needs no entry: nothing to refuse.
  EXPECT_EQ(
      call(app, "desktop", R"({"autostart":false})"),
      R"({"autostart":false,"ok":true,"prefs":{"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":true,"quietInFullScreen":true,"sleepWhenAway":false}})");
}

}  // namespace
}  // namespace tavi
