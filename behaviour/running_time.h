// Comparisons on the running-time scale.
//
// `clock` and `modeElapsed` are sums of frame intervals, so a boundary that
// exact arithmetic reaches on some tick (25 steps of 0.04 s make 1 s) can be
// missed by a few ulps and slip to the next tick. A nanosecond of slack,
// far below anything a timer can resolve, keeps such boundaries on time.
#pragma once

#include <cmath>
#include <cstdint>

namespace tavi {

inline constexpr double kTimeSlack = 1e-9;

// True once `t` has reached `due`.
inline bool reached(double t, double due) { return t + kTimeSlack >= due; }

// The whole number of `rate` periods in `t` seconds.
inline std::int64_t wholePeriods(double t, double rate) {
  return static_cast<std::int64_t>(std::floor(t * rate + kTimeSlack));
}

}  // namespace tavi
