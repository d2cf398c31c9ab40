// The program's run-time state: one record, owned by the entry point and
// passed to every handler. Main thread only; the broadcast fetcher sees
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

struct AppState {
  AppState(Platform& p, Random& r) : platform(p), random(r) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Platform& platform;
  Random& random;
  BuildSettings build;

  // Configuration, paths and preferences.
  Config currentConfig;
  std::string settingsPath;
  std::string resourcesDir;
  std::string executablePath;  // absolute; what the autostart entry runs
  DesktopPrefs desktopPrefs;
  std::string desktopPrefsPath;
  std::string autostartPath;  // empty where the desktop has no autostart entries
  json::Value pixelPrefs;  // an object, or null when there is no studio work
  std::vector<std::string> notesList;

  // Run flags.
  bool running = false;
  bool dragging = false;
  bool pausedForSettings = false;

  // Activity and timing (seconds).
  std::string mode;
  std::string lastMode;
  double clock = 0;
  double modeElapsed = 0;
  double modeLength = 0;
  double nextActivityAt = 0;
  Point anchor;
  Point petPos;
  double lastTick = 0;  // monotonic
  double waterElapsed = 0;
  double breakElapsed = 0;
  double lastTrailAt = 0;  // on the `clock` scale
  // Monotonic time of the last sound start; far in the past at first.
  double lastSoundAt = -std::numeric_limits<double>::infinity();

  // Screen and pictures.
  Bounds screenBounds;
  int shownFrame = -1;
  std::array<Ref, 20> catImages{};

  // Platform objects.
  Ref petPanel = 0;
  Ref petView = 0;
  Ref toyPanel = 0;
  Ref toyView = 0;
  Ref tickTimer = 0;     // 0 while the tick sleeps
  double tickInterval = 0;  // of `tickTimer`, seconds
  // Set by a pause through the controls, cleared by any running tick: the
  // tick's timer may stop once nothing needs it.
  bool tickMaySleep = false;
  // One look the sleeping tick must take (monotonic); infinity for none.
  double tickWakeAt = std::numeric_limits<double>::infinity();
  Ref currentSound = 0;
  Ref settingsWindow = 0;
  Ref webView = 0;
  Ref hotkeyRef = 0;
  Ref broadcastPanel = 0;

  // Lists of windows, oldest first.
  std::vector<Trail> trails;
  std::vector<Ref> mediaWindows;
  std::vector<Ref> propWindows;
  std::string propsKey;
  // `propsKey` is recomputed only when `pixelPrefs` is replaced; this tells
  // the props that it was.
  std::uint64_t pixelPrefsGeneration = 0;
  std::uint64_t propsGeneration = std::numeric_limits<std::uint64_t>::max();

  // Cards.
  std::vector<std::size_t> noteOrder;
  std::size_t noteCursor = 0;
  std::uint64_t photoCursor = 0;

  // Owner broadcasts.
  std::shared_ptr<BroadcastManager> broadcastManager;
  std::shared_ptr<BroadcastFetcher> broadcastFetcher;
  std::string broadcastShownID;
  double broadcastDeadline = 0;  // monotonic
  double broadcastCheckedAt = -std::numeric_limits<double>::infinity();

  // The desktop around the cat.
  DesktopCapabilities desktopAtStart;  // as found when the program started
  std::string catMonitor;              // key of the monitor the cat lives on; "" with one screen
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
  // Keeps the cat clear of the settings window until the user moves either.
  bool clearOfSettings = false;

  // Studio saves in flight (created with the first).
  std::shared_ptr<PixelSaver> pixelSaver;

  // The settings page: whether its web view holds the page, since when the
  // window is hidden (monotonic), what the page last said of itself, and the
  // state last pushed to it.
  bool settingsPageLoaded = false;
  double settingsHiddenAt = 0;
  bool pageUnsaved = false;
  std::string pageTab;
  std::string pagePushed;
  // What the page handed over before it was released (its own JSON text,
  // opaque here), for the next page to take up; and when it was asked for
  // (monotonic, negative while not asked).
  std::string pageSnapshot;
  double pageHandOffAskedAt = -1;

  // Set by quit; the run loop ends after the handler returns.
  bool quitting = false;
};

// Replaces the studio preferences as a whole.
void setPixelPrefs(AppState& s, json::Value prefs);

}  // namespace tavi
