// The page's "capabilities" call: what the backend found at start and now.
#include <gtest/gtest.h>

#include "settings/settings_support.h"

namespace tavi {
namespace {

using testing::call;
using testing::parsed;
using testing::TestApp;
using C = DesktopCapabilities;

// Desktop changes made after start show only under "now", while "start" keeps what start-up found.
// So the floor moves from workArea to windows, idle from unknown to known, and sound from working
// to none.
TEST(Capabilities, TellsWhatTheDesktopOfferedAtStartAndOffersNow) {
  TestApp app;
  C& d = app.platform.desktop;
  // These start-up values are what "start" must still report after the fields are changed below.
  d.Transparency = C::TransparencyKind::Shaped;
  d.StatusItem = C::StatusItemKind::Tray;
  d.Hotkey = C::HotkeyState::Taken;
  d.SoundOutput = true;
  d.SoundSink = "pulsesink";
  d.Session = C::SessionKind::XWayland;
  d.Scale = 2;
  Monitor left{"DUMMY0", {{0, 0}, {1024, 768}}, {{0, 0}, {1024, 740}}, false, 1};
  Monitor right{"DUMMY1", {{1024, 0}, {1280, 800}}, {{1024, 0}, {1280, 772}}, true, 2};
  // DUMMY1 is flagged primary and carries scale 2; both monitors are reported with their frame and
  // work area as given.
  app.platform.monitorList = {left, right};
  app.start();  // sounds are on by default, so the sound output is asked at start too

  // A compositor started, and the sound server went away.
  d.Transparency = C::TransparencyKind::Compositor;
  d.SoundOutput = false;
  d.SoundSink.clear();
  // A window manager started: the cat can stand on windows; the idle time
  // can be read.
  d.WindowSurfaces = true;
  d.IdleTime = true;
  // The reply's keys come out in alphabetical order at every level, which lets the whole string be
  // compared at once.
  EXPECT_EQ(
      call(app, "capabilities", "null"),
      R"({"fullScreen":false,"monitors":[)"
      R"({"cat":false,"frame":{"height":768,"width":1024,"x":0,"y":0},"name":"DUMMY0","primary":false,"scale":1,)"
      R"("workArea":{"height":740,"width":1024,"x":0,"y":0}},)"
      R"({"cat":true,"frame":{"height":800,"width":1280,"x":1024,"y":0},"name":"DUMMY1","primary":true,"scale":2,)"
      R"("workArea":{"height":772,"width":1280,"x":1024,"y":0}}],)"
      R"("now":{"floor":"windows","hotkey":"taken","idle":"known","scale":2,"session":"xwayland","sound":"none","soundSink":"",)"
      R"("statusItem":"tray","transparency":"compositor"},)"
      R"("start":{"floor":"workArea","hotkey":"taken","idle":"unknown","scale":2,"session":"xwayland","sound":"working","soundSink":"pulsesink",)"
      R"("statusItem":"tray","transparency":"shaped"}})");
}

TEST(Capabilities, EveryValueHasItsName) {
  struct Row {
    C::TransparencyKind transparency;
    C::StatusItemKind status;
    C::HotkeyState hotkey;
    C::SessionKind session;
    const char* names[4];
  };
  // Compositor, StatusNotifier and Ours appear in two rows, beside different sessions, and must be
  // named the same each time.
  const Row rows[] = {
      {C::TransparencyKind::Compositor,
       C::StatusItemKind::StatusNotifier,
       C::HotkeyState::Ours,
       C::SessionKind::X11,
       {"compositor", "statusNotifier", "ours", "x11"}},
      {C::TransparencyKind::None,
       C::StatusItemKind::None,
       C::HotkeyState::Unavailable,
       C::SessionKind::Other,
       {"none", "none", "unavailable", "other"}},
      {C::TransparencyKind::Compositor,
       C::StatusItemKind::StatusNotifier,
       C::HotkeyState::Ours,
       C::SessionKind::Wayland,
       {"compositor", "statusNotifier", "ours", "wayland"}},
      {C::TransparencyKind::Shaped,
       C::StatusItemKind::Tray,
       C::HotkeyState::Taken,
       C::SessionKind::XWaylandChosen,
       {"shaped", "tray", "taken", "xwaylandChosen"}},
  };
  // Each row starts its own program with all four values set before start, then reads their names
  // back under "now".
  for (const Row& r : rows) {
    TestApp app;
    app.platform.desktop.Transparency = r.transparency;
    app.platform.desktop.StatusItem = r.status;
    app.platform.desktop.Hotkey = r.hotkey;
    app.platform.desktop.Session = r.session;
    app.start();
    json::Value now = parsed(call(app, "capabilities", "null"))["now"];
    EXPECT_EQ(now["transparency"], r.names[0]);
    EXPECT_EQ(now["statusItem"], r.names[1]);
    EXPECT_EQ(now["hotkey"], r.names[2]);
    EXPECT_EQ(now["session"], r.names[3]);
  }
}

TEST(Capabilities, SoundIsNotAskedAtStartWhenSoundsAreOffAndTheQuietStateIsTold) {
  TestApp app;
  // Written before start so that start-up reads sounds as off.
  testing::writeText(app.settingsPath(),
                     R"({"language":"en","sound":false,"volume":55,"size":48,"mischief":"playful","min":10,)"
                     R"("max":25,"follow":8,"enabled":{"roam":true}})");
  app.platform.desktop.SoundOutput = true;
  // A full-screen rectangle set on the desktop is reported as fullScreen true.
  app.platform.fullScreen = Rect{{0, 0}, {1280, 800}};
  app.start();
  // With sounds off, the start-up check is skipped and reported as unchecked, while "now" still
  // reports the output as working.
  json::Value reply = parsed(call(app, "capabilities", "null"));
  EXPECT_EQ(reply["start"]["sound"], "unchecked");
  EXPECT_EQ(reply["now"]["sound"], "working");
  EXPECT_EQ(reply["fullScreen"], true);
  EXPECT_EQ(reply["monitors"], json::Value::array()) << "a desktop that tells of its main screen only";
}

}  // namespace
}  // namespace tavi
