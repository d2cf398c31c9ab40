// Where the program finds its resources and keeps the user's files.
#pragma once

#include <optional>
#include <string>

namespace tavi {

enum class Desktop { Linux, Mac };

struct Paths {
  std::string resourcesDir;
  std::string settingsPath;
  std::string desktopPrefsPath;  // beside the settings file
  std::string autostartPath;     // the XDG autostart entry; empty on the Mac
};

// What the process knows about where it runs.
struct Environment {
  std::optional<std::string> executable;        // as the system reported it
  std::optional<std::string> workingDirectory;  // at process start
  std::string home;
  std::string xdgConfigHome;
  // The locale of messages: the first of LANGUAGE's list, LC_ALL,
  // LC_MESSAGES and LANG that is set ("fa_IR.UTF-8"); empty for none.
  std::string locale;
};

// The executable's absolute path: a relative report is taken against the
// working directory at start (one leading "./" dropped). Nothing when the
// system reported no path, or a relative one without a working directory.
std::optional<std::string> absoluteExecutable(const Environment& env);

// Linux: resources at <exe dir>/../share/tavi, settings at
// $XDG_CONFIG_HOME/TaVi/settings.json (default ~/.config) and the autostart
// entry $XDG_CONFIG_HOME/autostart/<app id>.desktop. Mac: the bundle's
// Resources and ~/Library/Application Support/TaVi/settings.json.
Paths resolvePaths(Desktop desktop, const std::string& executable, const Environment& env);

// The environment of this process.
Environment currentEnvironment(std::optional<std::string> executable);

}  // namespace tavi
