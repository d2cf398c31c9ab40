/*
 * Builds the JSON the settings page gets for its capabilities request: the full-screen quiet flag,
 * every monitor with the cat's marked, and the desktop's capabilities twice, as reported now and
 * as recorded at start. Each name helper's last case breaks out of its switch to the name after
 * it, so an enum value that no case lists gets that name too. Keys in every object are written in
 * alphabetical order.
 */
#include "settings/capabilities.h"

#include "core/monitors.h"

namespace tavi {
namespace {

using C = DesktopCapabilities;

const char* transparencyName(C::TransparencyKind k) {
  switch (k) {
    case C::TransparencyKind::Compositor:
      return "compositor";
    case C::TransparencyKind::Shaped:
      return "shaped";
    case C::TransparencyKind::None:
      break;
  }
  return "none";
}

const char* statusItemName(C::StatusItemKind k) {
  switch (k) {
    case C::StatusItemKind::StatusNotifier:
      return "statusNotifier";
    case C::StatusItemKind::Tray:
      return "tray";
    case C::StatusItemKind::None:
      break;
  }
  return "none";
}

const char* hotkeyName(C::HotkeyState h) {
  switch (h) {
    case C::HotkeyState::Ours:
      return "ours";
    case C::HotkeyState::Taken:
      return "taken";
    case C::HotkeyState::Unavailable:
      break;
  }
  return "unavailable";
}

const char* sessionName(C::SessionKind k) {
  switch (k) {
    case C::SessionKind::X11:
      return "x11";
    case C::SessionKind::XWayland:
      return "xwayland";
    case C::SessionKind::XWaylandChosen:
      return "xwaylandChosen";
    case C::SessionKind::Wayland:
      return "wayland";
    case C::SessionKind::Other:
      break;
  }
  return "other";
}

// There are three states: unchecked when no check ran, then working or none depending on whether
// an output was found.
const char* soundName(const C& c) {
  if (!c.SoundChecked) return "unchecked";
  return c.SoundOutput ? "working" : "none";
}

void writeCapabilities(json::Writer& w, const C& c) {
  w.beginObject();
  // Where the cat may stand: the tops of windows too, or only the bottom of
  // the work area where the desktop does not tell of its windows.
  w.key("floor").string(c.WindowSurfaces ? "windows" : "workArea");
  w.key("hotkey").string(hotkeyName(c.Hotkey));
  w.key("idle").string(c.IdleTime ? "known" : "unknown");
  w.key("scale").number(c.Scale);
  w.key("session").string(sessionName(c.Session));
  w.key("sound").string(soundName(c));
  w.key("soundSink").string(c.SoundSink);
  w.key("statusItem").string(statusItemName(c.StatusItem));
  w.key("transparency").string(transparencyName(c.Transparency));
  w.endObject();
}

// Height and width come from the size S, and x and y from the origin P.
void writeRect(json::Writer& w, const Rect& r) {
  w.beginObject();
  w.key("height").number(r.S.H);
  w.key("width").number(r.S.W);
  w.key("x").number(r.P.X);
  w.key("y").number(r.P.Y);
  w.endObject();
}

void writeMonitors(json::Writer& w, const std::vector<Monitor>& monitors, const std::string& catMonitor) {
  w.beginArray();
  for (const Monitor& m : monitors) {
    w.beginObject();
    // A monitor is marked when its key equals the stored one, so a stored key matching no monitor
    // marks none.
    w.key("cat").boolean(monitorKey(m) == catMonitor);
    w.key("frame");
    writeRect(w, m.Frame);
    w.key("name").string(m.Name);
    w.key("primary").boolean(m.Primary);
    // The per-monitor scale is written as an integer, the desktop's scale as a plain number.
    w.key("scale").integer(m.Scale);
    w.key("workArea");
    writeRect(w, m.WorkArea);
    w.endObject();
  }
  w.endArray();
}

}  // namespace

std::string capabilitiesReply(AppState& s) {
  json::Writer w;
  w.beginObject();
  w.key("fullScreen").boolean(s.around.quietForFullScreen);
  w.key("monitors");
  writeMonitors(w, s.platform.monitors(), s.pet.catMonitor);
  w.key("now");
  // Asked for by the user: worth loading the sound system to answer.
  writeCapabilities(w, s.platform.capabilities(true));
  w.key("start");
  // These are the findings recorded at start, not probed again, so the page can compare them with
  // now.
  writeCapabilities(w, s.desktopAtStart);
  w.endObject();
  return w.take();
}

}  // namespace tavi
