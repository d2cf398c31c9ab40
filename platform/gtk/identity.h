// What ties every window of a TaVi process to the desktop entry
// app.tavi.TaVi, so docks, task bars and window switchers show them as the
// app's: the program name (the app id on Wayland), WM_CLASS (its class is the entry's name, which
// is also the entry's StartupWMClass) and the app's icon on every window
// (_NET_WM_ICON). Each TaVi program that opens windows calls it once, on
// the main thread, after gtk_init (which sets a class of its own) and
// before it makes any window.
#pragma once

namespace tavi {

// WM_CLASS's class of every TaVi window, GTK's and the plain X ones.
inline constexpr const char* kAppClass = "app.tavi.TaVi";

void setUpIdentity();

}  // namespace tavi
