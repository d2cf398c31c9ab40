#include "shell/delegate.h"

#include "behaviour/tick.h"
#include "broadcast/broadcast_panel.h"
#include "controls/controls.h"
#include "media/cards.h"
#include "settings/commands.h"
#include "settings/settings_window.h"
#include "shell/desktop_watch.h"
#include "shell/pet_mouse.h"

namespace tavi {

void TaViDelegate::closeBroadcast() { closeMacBroadcast(s_); }

void TaViDelegate::tick() {
  // The page's release is due before the tick decides whether to sleep.
  tickSettingsPage(s_);
  tavi::tick(s_);
}

void TaViDelegate::menuAction(MenuAction action) {
  switch (action) {
    case MenuAction::ShowSettings:
      showSettings(s_);
      return;
    case MenuAction::Toggle:
      toggle(s_);
      return;
    case MenuAction::CloseMedia:
      closeMedia(s_);
      return;
    case MenuAction::Support:
      openSupport(s_);
      return;
    case MenuAction::Quit:
      quit(s_);
      return;
  }
}

bool TaViDelegate::windowShouldClose(Ref window) { return tavi::windowShouldClose(s_, window); }

void TaViDelegate::reopen() { showSettings(s_); }

void TaViDelegate::settingsPageGone(Ref window) {
  if (window == s_.page.settingsWindow) tavi::settingsPageGone(s_);
}

void TaViDelegate::scriptMessage(Ref webView, const ScriptMessage& message) {
  // Only the settings page speaks to the program; cards have no handler.
  if (webView != s_.page.webView) return;
  handleMessage(s_, message);
}

NavigationPolicy TaViDelegate::decideNavigation(Ref, const NavigationRequest& request) {
  return tavi::decideNavigation(s_, request);
}

void TaViDelegate::mouseDown(int clickCount) { catPressed(s_, clickCount); }

void TaViDelegate::rightMouseDown() { petRightMouseDown(s_); }

void TaViDelegate::hotkey() { toggle(s_); }

void TaViDelegate::desktopChanged() { tavi::desktopChanged(s_); }

// A desktop may end the process inside its terminate call, without
// returning to the run loop's caller; the fetcher thread must be joined
// before that, whoever asked the application to quit.
void TaViDelegate::willTerminate() { stopMacBroadcast(s_); }

}  // namespace tavi
