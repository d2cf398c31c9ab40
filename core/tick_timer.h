// The frame tick's timer runs only while something needs it. A pause through
// the controls lets it stop once a tick finds nothing left to do (the cat
// still, no broadcast panel, no save in flight); until then, and whenever the
// cat runs, it fires at the frame rate. Anything that needs the tick again
// calls `wakeTick`; a sleeping tick that must take one look later (the
// hidden settings page's release) asks with `wakeTickAt`.
#pragma once

#include "core/state.h"

namespace tavi {

inline constexpr double kFrameInterval = 0.04;

// Starts the timer at the frame rate unless it runs at that rate already. A
// timer that slept notes the time first, as the paused ticks it stands for
// would have, so the next frame sees an ordinary interval.
void wakeTick(AppState& s);
// From the next idle tick on, the timer may stop.
void letTickSleep(AppState& s);
// Asks for one look at `when` (monotonic seconds) while the timer sleeps.
void wakeTickAt(AppState& s, double when);
// The tick that ran at `now` (monotonic): the next measures its interval
// from here. Time the cat spent hidden or locked away is skipped this way.
void markTick(AppState& s, double now);
// At the start of a tick: a running cat keeps the timer from sleeping.
void noteTickRunning(AppState& s);
// Replaces the one look asked for (infinity for none), leaving the timer as
// it is: what the settings page's release needs is worked out anew on every
// tick.
void setTickLook(AppState& s, double when);
// At the end of a tick: unless `busy`, the cat runs or nothing let the tick
// sleep, stops the timer, or slows it down to the one look asked for.
void restTick(AppState& s, bool busy);

}  // namespace tavi
