// Note, photo and reminder cards: small windows in a cascade. Each card
// carries its document (for desktops that show it in a web view) and the
// same content as plain parts (for desktops that draw it themselves).
#pragma once

#include <string>

#include "core/state.h"

namespace tavi {

void showCard(AppState& s, const std::string& title, const std::string& body, CardContent content = {});
// The frame tick's water and break reminders.
void showReminder(AppState& s, const std::string& text);
void showNote(AppState& s);
void showPhoto(AppState& s);
void closeMedia(AppState& s);
// The full-screen window that hid the cat has gone: every open card not on
// screen (those opened meanwhile, which `showCard` holds back) is shown.
void showQuietCards(AppState& s);

}  // namespace tavi
