// Interval timing for the progress and timing messages.
//
// A Timestamp is a reading of the monotonic clock in nanoseconds; the
// frequency is fixed at 1e9.  When the clock cannot be read, seconds_between
// reports 1.0 so that timings stay printable.
#pragma once

#include <cstdint>

typedef int64_t Timestamp;

// Reads the clock (0 when it cannot be read).
Timestamp now();

// Seconds from t0 to t1 as a float; 1.0 when there is no clock.
float seconds_between(const Timestamp &t1, const Timestamp &t0);
