// Pause, resume, quit and support, and keeping the status item and the page
// in step with the pet.
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

void buildMenus(AppState& s);
// The state object pushed to the page: {"active","config","hotkey","mode"}.
std::string stateJSON(const AppState& s);
void syncUI(AppState& s);
void pause(AppState& s);
void toggle(AppState& s);
void quit(AppState& s);
void openSupport(AppState& s);
void installHotkey(AppState& s);

inline constexpr const char* kStatusRunning = "TaVi \u25B6";
inline constexpr const char* kStatusPaused = "TaVi \u23F8";

}  // namespace tavi
