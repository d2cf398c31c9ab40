// Placeholder until the cards land.
#include "media/cards.h"

namespace tavi {

void showCard(AppState&, const std::string&, const std::string&) {}
void showNote(AppState&) {}
void showPhoto(AppState&) {}
void closeMedia(AppState& s) {
  for (Ref w : s.mediaWindows) {
    s.platform.close(w);
    s.platform.release(w);
  }
  s.mediaWindows.clear();
}

}  // namespace tavi
