// Which monitor is the cat's: choosing among the monitors the desktop
// reports, by a key that the desktop preferences keep across runs. Pure
// functions over the seam's records; only `readBounds` and the desktop
// watch use them, the rest of the core sees one visible area.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tavi {

// "NAME WxH+X+Y": the connector and where the monitor stands, so the cat
// finds its monitor again after a restart, or a like one when the
// connector is renamed.
std::string monitorKey(const Monitor& m);

// The monitor that `key` names: the same key, else the same connector, else
// the same place and size; nothing when none matches (the monitor is gone).
const Monitor* findMonitor(const std::vector<Monitor>& monitors, std::string_view key);
// The primary monitor, else the first; nothing when there is none.
const Monitor* primaryMonitor(const std::vector<Monitor>& monitors);
// The cat's monitor: the one `key` names, else the primary.
const Monitor* homeMonitor(const std::vector<Monitor>& monitors, std::string_view key);
// The monitor that holds `p`, else the one nearest to it.
const Monitor* monitorAt(const std::vector<Monitor>& monitors, Point p);

// The area that `a` and `b` share (0 when they do not meet).
double overlapArea(const Rect& a, const Rect& b);

}  // namespace tavi
