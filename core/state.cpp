#include "core/state.h"

namespace tavi {

void setPixelPrefs(AppState& s, json::Value prefs) {
  s.pixelPrefs = std::move(prefs);
  ++s.pixelPrefsGeneration;
}

}  // namespace tavi
