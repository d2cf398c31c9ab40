#include "shell/startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "behaviour/floor.h"
#include "behaviour/quiet.h"
#include "broadcast/broadcast_panel.h"
#include "controls/controls.h"
#include "core/config_file.h"
#include "core/desktop_prefs.h"
#include "core/files.h"
#include "core/tick_timer.h"
#include "pet/pet.h"
#include "settings/in_force.h"
#include "settings/settings_window.h"
#include "shell/delegate.h"
#include "shell/desktop_watch.h"
#include "shell/menus.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

std::vector<std::string> readNotes(const std::string& path) {
  // The bundle's list is a few kilobytes.
  auto text = readFile(path, 1024 * 1024);
  if (!text.ok()) return {};
  auto doc = json::parse(text.value());
  if (!doc) return {};
  std::optional<std::vector<std::string>> notes;
  if (!json::readStrings(*doc, notes) || !notes) return {};
  return std::move(*notes);
}

}  // namespace

StartResult startUp(AppState& s, Delegate& delegate, const Environment& env, Desktop desktop,
                    const StartOptions& options) {
  if (auto error = s.platform.open()) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return StartResult::Stopped;
  }
  auto executable = absoluteExecutable(env);
  if (!executable) return StartResult::Stopped;
  Paths paths = resolvePaths(desktop, *executable, env);
  s.resourcesDir = paths.resourcesDir;
  s.settingsPath = paths.settingsPath;
  s.executablePath = *executable;
  s.desktopPrefsPath = paths.desktopPrefsPath;
  s.autostartPath = paths.autostartPath;
  // A TaVi of this user on this display has handed over to the first one
  // already (in `open`); one on another display, or in a remote session,
  // shares the files but not the display, so it keeps its own cat and
  // leaves the files to the first.
  if (claimSharedFiles(parentDirectory(s.settingsPath)) == SharedFiles::ReadOnly) {
    std::fprintf(stderr, "TaVi: %s\n", std::string(kReadOnlyMessage).c_str());
  }
  setDesktopPrefs(s, loadDesktopPrefs(s.desktopPrefsPath));
  std::error_code missing;
  bool firstStart = !std::filesystem::exists(s.settingsPath, missing) && !missing;
  Config config = loadConfig(s.settingsPath);
  // Until the user saves, a new user's page speaks the locale's language;
  // nothing is written for it, and a stored choice always wins. Without any
  // locale the program's own default stays.
  if (firstStart && !env.locale.empty()) config.Language = languageForLocale(env.locale);
  putConfigInForce(s, std::move(config));
  // Temporaries of saves killed before their rename; the desktop
  // preferences are saved the same way.
  tidySettingsFile(s.settingsPath);
  tidySettingsFile(s.desktopPrefsPath);
  s.notesList = readNotes(joinPath(s.resourcesDir, "assets/notes.json"));
  s.platform.setDelegate(&delegate);
  for (std::size_t i = 0; i < kCatSprites; ++i) {
    setCatImage(s, i, s.platform.loadImage(joinPath(s.resourcesDir, "assets/cat" + std::to_string(i) + ".png")));
  }
  // What crashed saves left behind goes before anything reads the studio.
  tidyPixelStudio(parentDirectory(s.settingsPath));
  loadMacPixelCats(s);
  readBounds(s);
  movePet(s, Point{s.pet.screenBounds.X + 0.65 * s.pet.screenBounds.W, s.pet.screenBounds.Y});
  PanelAndView pet = makePet(s, ViewKind::CatView, static_cast<int>(s.currentConfig.Size));
  PanelAndView toy = makePet(s, ViewKind::ImageView, kToySide);
  setPetWindows(s, pet, toy);
  buildMenus(s);
  createSettings(s);
  initMacBroadcast(s);
  installHotkey(s);
  // The sound output is asked about at start only when sounds are on, as
  // only then is the sound system loaded.
  s.desktopAtStart = s.platform.capabilities(s.currentConfig.Sound);
  wakeTick(s);
  drawCat(s, kRestingSprite);
  watchFloor(s);
  if (options.ShowSettings || s.desktopPrefs.OpenSettingsAtStart) {
    showSettings(s);
    // The window must not hide the cat from someone who has never seen it.
    // Later starts leave the cat where its owner knows to find it (on the
    // monitor they dropped it on, say), even under the window.
    s.shell.clearOfSettings = firstStart;
    keepClearOfSettings(s);
  } else {
    // Started without its window (at login, say): the cat plays at once.
    toggle(s);
  }
  // A film or game may already be full screen on the cat's monitor.
  updateQuiet(s);
  return StartResult::Started;
}

int runTaVi(Platform& platform, Random& random, const Environment& env, Desktop desktop, const BuildSettings& build,
            const StartOptions& options) {
  AppState s(platform, random);
  s.build = build;
  TaViDelegate delegate(s);
  if (startUp(s, delegate, env, desktop, options) == StartResult::Stopped) return 0;
  platform.run();
  stopMacBroadcast(s);
  platform.setDelegate(nullptr);
  return 0;
}

}  // namespace tavi
