// Noticing the user. With the desktop preference "sleepWhenAway" the cat
// falls asleep once the user has given no input for a while and greets them
// with a stretch when they are back; the idle time is asked for only when
// it could have run out (once a second while the user is away). While the
// screen is locked or the session is not in front, the cat is as still as
// when paused and the frame timer stops. Main thread only.
#pragma once

#include "core/state.h"

namespace tavi {

// Once per running tick, before the activity's own course.
void tickAway(AppState& s);
// The session was locked or unlocked, left or entered: the desktop watch
// calls this whenever the desktop may have changed.
void updateSession(AppState& s);

}  // namespace tavi
