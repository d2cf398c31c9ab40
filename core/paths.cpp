/*
 * Works out where the program's files live from what the process knows of itself.
 * currentEnvironment reads the working directory, home, XDG config home and message locale.
 * absoluteExecutable anchors a relative executable path at that directory. resolvePaths puts
 * resources beside the executable, and puts the settings, the desktop preferences and, on Linux
 * only, the autostart entry under the user's configuration directory.
 */
#include "core/paths.h"

#include <unistd.h>

#include <cstdlib>

#include "core/autostart.h"
#include "core/desktop_prefs.h"
#include "core/files.h"

namespace tavi {

std::optional<std::string> absoluteExecutable(const Environment& env) {
  if (!env.executable || env.executable->empty()) return std::nullopt;
  std::string path = *env.executable;
  if (path.front() == '/') return path;
  if (!env.workingDirectory) return std::nullopt;
  // E.g. "./tavi" reported in "/home/u" gives "/home/u/tavi".
  if (path.size() > 2 && path.rfind("./", 0) == 0) path = path.substr(2);
  return *env.workingDirectory + "/" + path;
}

Paths resolvePaths(Desktop desktop, const std::string& executable, const Environment& env) {
  Paths p;
  std::string exeDir = parentDirectory(executable);
  if (desktop == Desktop::Mac) {
    p.resourcesDir = joinPath(exeDir, "../Resources");
    p.settingsPath = joinPath(joinPath(env.home, "Library/Application Support/TaVi"), "settings.json");
    p.desktopPrefsPath = joinPath(parentDirectory(p.settingsPath), kDesktopPrefsName);
    return p;
  }
  p.resourcesDir = joinPath(exeDir, "../share/tavi");
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  std::string configHome = env.xdgConfigHome;
  // E.g. XDG_CONFIG_HOME "cfg" with home "/home/u" gives "/home/u/.config".
  if (configHome.empty() || configHome.front() != '/') configHome = joinPath(env.home, ".config");
  p.settingsPath = joinPath(joinPath(configHome, "TaVi"), "settings.json");
  p.desktopPrefsPath = joinPath(parentDirectory(p.settingsPath), kDesktopPrefsName);
  p.autostartPath = joinPath(joinPath(configHome, "autostart"), std::string(kAppId) + ".desktop");
  return p;
}

Environment currentEnvironment(std::optional<std::string> executable) {
  Environment env;
  env.executable = std::move(executable);
  char buf[4096];
  // If getcwd fails, say for a path over 4096 bytes, workingDirectory stays unset.
  if (::getcwd(buf, sizeof buf)) env.workingDirectory = std::string(buf);
  if (const char* home = std::getenv("HOME")) env.home = home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) env.xdgConfigHome = xdg;
  // The first non-empty entry wins, in this order; LANGUAGE "fa:en" gives "fa".
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string v = value;
    // LANGUAGE is a list by preference; the first entry speaks for it.
    if (std::string(name) == "LANGUAGE") v = v.substr(0, v.find(':'));
    // A LANGUAGE value starting with ':' leaves nothing here and falls through to LC_ALL.
    if (v.empty()) continue;
    env.locale = v;
    break;
  }
  return env;
}

}  // namespace tavi
