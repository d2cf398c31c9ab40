/*
 * Builds the status item's menu from a fixed list, headed by a read-only notice when another TaVi
 * holds the shared files, and installs the global hot key, whose handle is kept in the shell
 * state.
 */
#include "shell/menus.h"

#include "core/files.h"
#include "pet/pet.h"

namespace tavi {

void buildMenus(AppState& s) {
  std::vector<MenuEntry> entries;
  // Says why nothing saves here; choosing it opens the settings, as the
  // page's saves are what fail.
  if (sharedFilesReadOnly()) {
    entries.push_back({"فقط خواندنی: TaVi جای دیگری باز است / Read-only: TaVi is open elsewhere",
                       MenuAction::ShowSettings, "", false});
    entries.push_back({"", MenuAction::ShowSettings, "", true});
  }
  const std::vector<MenuEntry> always = {
      {"تنظیمات / Settings", MenuAction::ShowSettings, ",", false},
      {"توقف یا ادامه / Pause or resume", MenuAction::Toggle, "p", false},
      {"بستن عکس و یادداشت / Close media", MenuAction::CloseMedia, "", false},
      {"پشتیبانی / Telegram support", MenuAction::Support, "", false},
      {"", MenuAction::ShowSettings, "", true},
      {"خروج از TaVi / Quit TaVi", MenuAction::Quit, "q", false},
  };
  // Appending after the notice keeps it at the top of the menu.
  entries.insert(entries.end(), always.begin(), always.end());
  s.platform.buildMenus("TaVi", entries, kStatusPaused);
}

void installHotkey(AppState& s) { s.shell.hotkeyRef = s.platform.installHotkey(); }

}  // namespace tavi
