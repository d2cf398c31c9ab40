// The program's run-time state: owned by the entry point and passed to every
// handler. Main thread only; the broadcast fetcher sees
// nothing here but the manager it was given.
//
// The platform and the random generator are injected, so a test builds a
// fresh, deterministic program in a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/desktop_prefs.h"
#include "core/json.h"
#include "core/random.h"
#include "core/sprites.h"
#include "platform/platform.h"

namespace tavi {

class BroadcastManager;
class BroadcastFetcher;
class PixelSaver;

// One live footprint; its window is owned by the list.
struct Trail {
  Ref Window = 0;
  double Expires = 0;  // on the `clock` scale
};

// Settings of the build rather than of the user.
struct BuildSettings {
  std::string ServiceURL;          // primary base address of the maker's service
  std::string ServiceFallbackURL;  // fallback base address
  std::string SupportURL;          // https link of the support chat
  std::string Version;             // the program's version, as --version prints it
  // Certificates the feed's server must chain to instead of the system's,
  // and hosts reached without the environment's proxy; both empty in the
  // product (a loopback feed in the desktop tests sets them).
  std::string FeedCAFile;
  std::string FeedNoProxy;
};

// The run-time state comes in records, one per module that writes it; the
// others read a record and ask its module, through the functions in that
// module's header, for any change (ARCHITECTURE.md, "Who writes the state").

// The pet's windows, where it stands, and what was last drawn and pushed.
// Written by pet/.
struct PetState {
  Bounds screenBounds;
  std::string catMonitor;  // key of the monitor the cat lives on; "" with one screen
  Point petPos;
  int shownFrame = -1;
  std::array<Ref, kCatSprites> catImages{};
  Ref petPanel = 0;
  Ref petView = 0;
  Ref toyPanel = 0;
  Ref toyView = 0;
  // The state last pushed to the settings page.
  std::string pagePushed;
};

// The frame tick's timer, and when the last tick ran. Written by
// core/tick_timer.
struct TickState {
  Ref tickTimer = 0;        // 0 while the tick sleeps
  double tickInterval = 0;  // of `tickTimer`, seconds
  // Set by a pause through the controls, cleared by any running tick: the
  // tick's timer may stop once nothing needs it.
  bool tickMaySleep = false;
  // One look the sleeping tick must take (monotonic); infinity for none.
  double tickWakeAt = std::numeric_limits<double>::infinity();
  double lastTick = 0;  // monotonic
};

// The activity under way and the running time it is measured in (seconds),
// with what it leaves behind: footprints and sounds. Written by behaviour/.
struct ActivityState {
  std::string mode;
  std::string lastMode;
  double clock = 0;
  double modeElapsed = 0;
  double modeLength = 0;
  double nextActivityAt = 0;
  Point anchor;
  double lastTrailAt = 0;     // on the `clock` scale
  std::vector<Trail> trails;  // oldest first
  Ref currentSound = 0;
  // Monotonic time of the last sound start; far in the past at first.
  double lastSoundAt = -std::numeric_limits<double>::infinity();
};

// The desktop around the cat as the cat reacts to it. Written by behaviour/.
struct AroundState {
  // Hidden while a full-screen window is active on the cat's monitor; the
  // windows that were shown then, to show again when it ends.
  bool quietForFullScreen = false;
  std::vector<Ref> quietHidden;
  // Standing on the floor (desktop preference): the fall's speed (points
  // per second downward) while it falls, and the window stood on (0: the
  // bottom of the work area) with its frame when last seen.
  bool falling = false;
  double fallSpeed = 0;
  std::uint64_t standingOn = 0;
  Rect standingFrame;
  // Asleep because the user is away, and when (monotonic) to ask the
  // desktop for the idle time next; paused while the session is locked or
  // not in front.
  bool userAway = false;
  double awayCheckAt = 0;
  bool sessionPaused = false;
};

// Whether the pet runs, and why it was paused. Written by controls/.
struct RunState {
  bool running = false;
  bool pausedForSettings = false;
  // Since when the settings window is hidden (monotonic).
  double settingsHiddenAt = 0;
  // Set by quit; the run loop ends after the handler returns.
  bool quitting = false;
};

// The settings window and the page in it: whether its web view holds the
// page, and what the page last said of itself. Written by settings/.
struct PageState {
  Ref settingsWindow = 0;
  Ref webView = 0;
  bool settingsPageLoaded = false;
  bool pageUnsaved = false;
  std::string pageTab;
  // What the page handed over before it was released (its own JSON text,
  // opaque here), for the next page to take up; and when it was asked for
  // (monotonic, negative while not asked).
  std::string pageSnapshot;
  double pageHandOffAskedAt = -1;
};

// Owner broadcasts. Written by broadcast/.
struct BroadcastState {
  std::shared_ptr<BroadcastManager> broadcastManager;
  std::shared_ptr<BroadcastFetcher> broadcastFetcher;
  Ref broadcastPanel = 0;
  std::string broadcastShownID;
  double broadcastDeadline = 0;  // monotonic
  double broadcastCheckedAt = -std::numeric_limits<double>::infinity();
};

// Note, photo and reminder cards. Written by media/.
struct CardState {
  std::vector<Ref> mediaWindows;  // oldest first
  std::vector<std::size_t> noteOrder;
  std::size_t noteCursor = 0;
  std::uint64_t photoCursor = 0;
};

// The pixel studio's preferences, props, reminders and saves. Written by
// studio/.
struct StudioState {
  json::Value pixelPrefs;  // an object, or null when there is no studio work
  // `propsKey` is recomputed only when `pixelPrefs` is replaced; this tells
  // the props that it was.
  std::uint64_t pixelPrefsGeneration = 0;
  std::vector<Ref> propWindows;
  std::string propsKey;
  std::uint64_t propsGeneration = std::numeric_limits<std::uint64_t>::max();
  double waterElapsed = 0;
  double breakElapsed = 0;
  // Saves in flight (created with the first).
  std::shared_ptr<PixelSaver> pixelSaver;
};

// What the composition root keeps: the hot key, the drag, and the cat's
// keeping clear of the settings window until the user moves either.
// Written by shell/.
struct ShellState {
  Ref hotkeyRef = 0;
  bool dragging = false;
  bool clearOfSettings = false;
};

struct AppState {
  AppState(Platform& p, Random& r) : platform(p), random(r) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Platform& platform;
  Random& random;

  // Set once by start-up (shell/), then read-only.
  BuildSettings build;
  std::string settingsPath;
  std::string resourcesDir;
  std::string executablePath;  // absolute; what the autostart entry runs
  std::string desktopPrefsPath;
  std::string autostartPath;  // empty where the desktop has no autostart entries
  std::vector<std::string> notesList;
  DesktopCapabilities desktopAtStart;  // as found when the program started

  // The configuration in force (written by settings/) and the desktop
  // preferences (by `setDesktopPrefs` below), each replaced as a whole.
  Config currentConfig;
  DesktopPrefs desktopPrefs;

  PetState pet;
  TickState tick;
  ActivityState activity;
  AroundState around;
  RunState run;
  PageState page;
  BroadcastState broadcast;
  CardState cards;
  StudioState studio;
  ShellState shell;
};

// Replaces the desktop preferences in force (their file is the caller's).
void setDesktopPrefs(AppState& s, DesktopPrefs prefs);

}  // namespace tavi
