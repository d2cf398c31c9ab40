// Note, photo and reminder cards: small web-view windows in a cascade.
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

void showCard(AppState& s, const std::string& title, const std::string& body);
void showNote(AppState& s);
void showPhoto(AppState& s);
void closeMedia(AppState& s);

}  // namespace tavi
