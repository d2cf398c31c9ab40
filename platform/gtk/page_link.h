// The line between the cat's program and its settings window's program
// (tavi-settings): one socket pair, one JSON object per line each way.
//
// To the window: {"t":"open", "title", "w", "h", "minW", "minH", "page" (the
// page's absolute path), "read" (the directory it may read), "handler",
// "fragment", "background", "ink", "waiting" (the line shown until the
// page paints), "dir" ("rtl" or "ltr"), "show", "keys": [{"k": a key, "i":
// its menu entry}]} first, then {"t":"show"}, {"t":"hide"},
// {"t":"js","s":script} and {"t":"end"}.
// From it: {"t":"xid","id"} (its X window, for stacking), {"t":"frame",
// "x","y","w","h"} (its content on the screen, in X11 root coordinates, each
// time it is mapped, moved or resized), {"t":"active","on"}, {"t":"loaded"},
// {"t":"msg","b"} (a page message; without "b" when the page posted
// something other than a string), {"t":"link","u"} (a
// refused navigation to the outside), {"t":"menu","id"} (a menu entry's key
// equivalent, with Ctrl) and {"t":"close"} (the close button).
//
// Either side ends the line by closing its end; the window's program then
// ends too.
#pragma once

#include <cstddef>

namespace tavi {

// The longest line either side accepts. The page's largest message is the
// state it hands over before its window's program ends (see the page's
// "pageSnapshot"), bounded well below this.
inline constexpr std::size_t kPageLinkMaxLine = 40u * 1024 * 1024;
// The program's file name, beside `tavi` in a build tree and under
// <prefix>/libexec/tavi once installed.
inline constexpr const char* kPageHostName = "tavi-settings";

}  // namespace tavi
