// Small Xlib helpers that the desktop watch and the surfaces under the cat
// share; X11 displays only, main thread only.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tavi::x11 {

Display* display();
Atom atom(const char* name);
// One property of 32-bit items, at most `maxItems`, or nothing (absent,
// another type, a window that went away meanwhile).
std::vector<unsigned long> readProperty(Window w, Atom property, Atom type, long maxItems = 64);
// Adds or removes `events` from what this client hears from `w`, keeping
// whatever else it asked for.
void selectEvents(Window w, long events, bool on);

}  // namespace tavi::x11
