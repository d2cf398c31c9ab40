// Bringing the studio's saved work onto the desktop: sprites and props.
#pragma once

#include <optional>
#include <string>

#include "core/state.h"

namespace tavi {

// Replaces the studio preferences as a whole.
void setPixelPrefs(AppState& s, json::Value prefs);
// Loads the studio preferences and, when studio work exists, its sprites.
void loadMacPixelCats(AppState& s);
// The same for preferences already in hand and the generation directory
// `dir` ("" for none: the sprites in use stay).
void applyPixelCats(AppState& s, std::optional<json::Value> preferences, const std::string& dir);
// Keeps the studio's props standing on the bottom edge; every tick.
void tickPixelProps(AppState& s);
// Stands the props anew on the bottom edge of the visible area (it moved).
void placePixelProps(AppState& s);

}  // namespace tavi
