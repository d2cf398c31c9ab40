// The application's menu: the status item's, a StatusNotifier item through
// Ayatana AppIndicator, whose label shows the status title, or a tray icon
// where the session has no message bus (AppIndicator itself turns into a
// tray icon when no indicator host runs). The same menu pops up on the cat.
// Linux desktops put no application menu on a window, so the settings
// window carries none: a bar holding one lone menu only takes room from the
// page. The entries' keys are shown beside them and work with Ctrl in the
// settings window.
#include <filesystem>

#include "core/text.h"
#include "platform/gtk/gtk_platform.h"

#ifdef TAVI_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

namespace tavi {

namespace {

// Drawn for tray sizes (22 and 24 pixels and their doubles) in a small icon
// theme under assets/tray, so the panel picks the drawing made for its size
// instead of scaling the cat's sprite.
constexpr const char* kIconName = "tavi-tray";

std::string trayThemeDirectory(const std::string& assets) { return assets + "/tray"; }

void onItemActivate(GtkMenuItem* item, gpointer self) {
  int action = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "tavi-action")) - 1;
  static_cast<GtkPlatform*>(self)->menuActivated(static_cast<MenuAction>(action));
}

void onStatusIconPopUp(GtkStatusIcon*, guint button, guint time, gpointer self) {
  static_cast<GtkPlatform*>(self)->statusIconPopUp(button, time);
}

void onStatusIconActivate(GtkStatusIcon*, gpointer self) {
  static_cast<GtkPlatform*>(self)->statusIconPopUp(GDK_BUTTON_PRIMARY, gtk_get_current_event_time());
}

gboolean onStatusItemIdle(gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  p->statusItemIdleFired();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool sessionBusKnown() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

GtkWidget* GtkPlatform::makeMenu(const std::vector<MenuEntry>& entries, GtkAccelGroup* accels) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuEntry& e : entries) {
    if (e.Separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    // Plain labels: titles are text, not mnemonics. Their Persian and
    // English halves are drawn each in its own direction.
    GtkWidget* item = gtk_menu_item_new_with_label(isolateLabelParts(e.Title).c_str());
    g_object_set_data(G_OBJECT(item), "tavi-action", GINT_TO_POINTER(static_cast<int>(e.Action) + 1));
    g_signal_connect(item, "activate", G_CALLBACK(onItemActivate), this);
    if (!e.Key.empty()) {
      guint key = gdk_unicode_to_keyval(g_utf8_get_char_validated(e.Key.c_str(), -1));
      if (accels) {
        gtk_widget_add_accelerator(item, "activate", accels, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
      } else if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, GDK_CONTROL_MASK);
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return menu;
}

void GtkPlatform::buildMenus(const std::string& /*menuTitle*/, const std::vector<MenuEntry>& entries,
                             const std::string& statusTitle) {
  if (statusMenu_ || statusItemIdle_) return;
  // The settings window is tavi-settings's: it gives the entries' keys,
  // with Ctrl, the same meaning (page_proxy.cpp).
  menuEntries_ = entries;
  statusTitle_ = statusTitle;
  // Made once the main loop runs, after the cat is on screen (and after
  // the settings window's program has been started, when it is to show):
  // loading an icon theme or meeting the session bus is worth no delay of
  // the cat's first picture.
  statusItemIdle_ = g_idle_add_full(G_PRIORITY_LOW + 10, onStatusItemIdle, this, nullptr);
}

void GtkPlatform::makeStatusMenu() {
  if (statusItemIdle_) g_source_remove(statusItemIdle_);
  statusItemIdle_ = 0;
  if (statusMenu_) return;
  statusMenu_ = makeMenu(menuEntries_, nullptr);
  g_object_ref_sink(statusMenu_);
  makeStatusItem(statusTitle_);
}

GtkPlatform::StatusItemPlan GtkPlatform::statusItemPlan() {
  if (indicator_) return StatusItemPlan::Indicator;
  if (statusIcon_) return StatusItemPlan::TrayIcon;
  if (!statusItemIdle_) return StatusItemPlan::Nothing;
#ifdef TAVI_HAVE_APPINDICATOR
  if (sessionBusKnown()) return StatusItemPlan::Indicator;
#endif
  return nativeWayland() ? StatusItemPlan::Nothing : StatusItemPlan::TrayIcon;
}

std::string GtkPlatform::assetsDirectory() {
  auto exe = executablePath();
  if (!exe) return {};
  return (std::filesystem::path(*exe).parent_path() / ".." / "share" / "tavi" / "assets").lexically_normal();
}

void GtkPlatform::makeStatusItem(const std::string& title) {
  std::string assets = assetsDirectory();
#ifdef TAVI_HAVE_APPINDICATOR
  if (sessionBusKnown()) {
    AppIndicator* indicator = app_indicator_new_with_path("tavi", kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                          trayThemeDirectory(assets).c_str());
    app_indicator_set_title(indicator, "TaVi");
    app_indicator_set_menu(indicator, GTK_MENU(statusMenu_));
    app_indicator_set_label(indicator, title.c_str(), "TaVi \u23F8");
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = indicator;
    return;
  }
#endif
  // The old system tray is X11's alone.
  if (nativeWayland()) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  std::string theme = trayThemeDirectory(assets);
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), theme.c_str());
  statusIcon_ = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kIconName)
                    ? gtk_status_icon_new_from_icon_name(kIconName)
                    : gtk_status_icon_new_from_icon_name("applications-games");
  gtk_status_icon_set_title(statusIcon_, "TaVi");
  gtk_status_icon_set_tooltip_text(statusIcon_, title.c_str());
  g_signal_connect(statusIcon_, "popup-menu", G_CALLBACK(onStatusIconPopUp), this);
  g_signal_connect(statusIcon_, "activate", G_CALLBACK(onStatusIconActivate), this);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkPlatform::setStatusTitle(const std::string& title) {
  // Before the item is made, it is made with the latest title.
  if (statusItemIdle_) statusTitle_ = title;
  if ((!indicator_ && !statusIcon_) || title == statusTitle_) return;
  statusTitle_ = title;
#ifdef TAVI_HAVE_APPINDICATOR
  if (indicator_) app_indicator_set_label(APP_INDICATOR(indicator_), title.c_str(), "TaVi \u23F8");
#endif
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (statusIcon_) gtk_status_icon_set_tooltip_text(statusIcon_, title.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkPlatform::statusIconPopUp(guint, guint32) {
  if (statusMenu_) gtk_menu_popup_at_pointer(GTK_MENU(statusMenu_), nullptr);
}

void GtkPlatform::popUpStatusMenu(Ref) {
  if (statusItemIdle_) makeStatusMenu();
  if (!statusMenu_) return;
  if (gtk_get_current_event()) {
    gtk_menu_popup_at_pointer(GTK_MENU(statusMenu_), nullptr);
    return;
  }
  // The press on the pet came straight from X, so GTK has no event of its
  // own to hand the menu for its grab; this one stands for it.
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_get_default_root_window();
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(root));
  press->button.time = static_cast<guint32>(pressTime_);
  press->button.x = press->button.x_root = x;
  press->button.y = press->button.y_root = y;
  press->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(press, pointer);
  gtk_menu_popup_at_pointer(GTK_MENU(statusMenu_), press);
  gdk_event_free(press);
}

void GtkPlatform::menuActivated(MenuAction action) {
  if (delegate_) delegate_->menuAction(action);
}

}  // namespace tavi
