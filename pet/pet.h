// The pet's window and what the status item and the page show of it. Below
// every subsystem: they draw the cat and refresh the page through these, and
// this module needs nothing but the core.
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

// The visible frame of the cat's monitor: the one it was last dropped on,
// else the primary; the main screen's when the desktop tells of no
// monitors, or (0, 0, 1280, 800) without one.
void readBounds(AppState& s);
// Makes the monitor at `p` the cat's home when it is another one; answers
// whether it was (`screenBounds` then holds the new monitor's area).
bool moveCatHome(AppState& s, Point p);
// A borderless floating panel of side `side` at `petPos`, not shown yet.
PanelAndView makePet(AppState& s, ViewKind kind, int side);
// Draws sprite `i` (0-19) at `petPos`, kept wholly on screen.
void drawCat(AppState& s, int i);
// The next `drawCat` sets the picture again even when the sprite is unchanged
// (the sprites or the cat's size changed, or a drag showed another picture).
void redrawCat(AppState& s);
// Moves the cat to `p`; the window follows at the next `drawCat`, which keeps
// it on screen.
void movePet(AppState& s, Point p);
// Sprite `i` (below kCatSprites) is `image` from now on; the caller releases
// the one it replaces.
void setCatImage(AppState& s, std::size_t i, Ref image);
// The cat's and the toy's windows, made once at start-up (`makePet`).
void setPetWindows(AppState& s, PanelAndView pet, PanelAndView toy);

// The state object pushed to the page: {"active","config","hotkey","mode"}.
std::string stateJSON(const AppState& s);
// The status item's title and the page's state, in step with `running`.
void syncUI(AppState& s);
// Sends the state (`stateJSON`) to the settings page. A hidden page
// gets it only when it differs, the running activity aside, from what it was
// last sent (the hiding itself clears that, so the state that goes with it is
// always sent); an unloaded page gets nothing and asks again when it loads.
void pushPageState(AppState& s);
// The next push sends the whole state even to a hidden page (a page loaded
// anew, or one being hidden, knows nothing of it).
void forgetPushedState(AppState& s);

inline constexpr const char* kStatusRunning = "TaVi \u25B6";
inline constexpr const char* kStatusPaused = "TaVi \u23F8";

}  // namespace tavi
