#include "shell/menus.h"

#include "pet/pet.h"

namespace tavi {

void buildMenus(AppState& s) {
  std::vector<MenuEntry> entries = {
      {"تنظیمات / Settings", MenuAction::ShowSettings, ",", false},
      {"توقف یا ادامه / Pause or resume", MenuAction::Toggle, "p", false},
      {"بستن عکس و یادداشت / Close media", MenuAction::CloseMedia, "", false},
      {"پشتیبانی / Telegram support", MenuAction::Support, "", false},
      {"", MenuAction::ShowSettings, "", true},
      {"خروج از TaVi / Quit TaVi", MenuAction::Quit, "q", false},
  };
  s.platform.buildMenus("TaVi", entries, kStatusPaused);
}

void installHotkey(AppState& s) { s.hotkeyRef = s.platform.installHotkey(); }

}  // namespace tavi
