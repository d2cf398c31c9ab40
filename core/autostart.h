// Starting at login on a freedesktop session: an XDG autostart entry for the
// program in $XDG_CONFIG_HOME/autostart. The entry itself is the truth; no
// other file remembers whether the user asked for it.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace tavi {

// The application's reverse-DNS id, also the name of its desktop entry.
inline constexpr std::string_view kAppId = "app.tavi.TaVi";

// The autostart entry that runs `executable` (an absolute path).
// Fails for a path that a desktop entry cannot carry so that the desktop
// starts it: not absolute, control characters, not UTF-8, or a '%'.
Result<std::string> autostartEntry(const std::string& executable);

// True when the entry exists and the session will run it: a desktop's own
// start-up settings switch an entry off with Hidden=true or
// X-GNOME-Autostart-enabled=false instead of removing it.
bool autostartEnabled(const std::string& entryPath);

// Writes the entry (atomically, 0600, its directory made 0700 when missing)
// or removes it; removing an absent entry succeeds. Writing fails, and
// nothing is written, for a path `autostartEntry` refuses.
Status setAutostart(const std::string& entryPath, const std::string& executable, bool enabled);

}  // namespace tavi
