// The camera's copy of the high-resolution counter: the monotonic clock in
// nanoseconds, its frequency cached here and not shared with the mesh
// library's timer.
#include <ctime>

#include "platform/platform.h"

namespace {

// Asked of the clock once; 0 when it has none.  Function-local, so that the
// cameras built before main need no other file's statics.
double camera_frequency()
{
    static const double freq = [] {
        timespec ts;
        return clock_gettime(CLOCK_MONOTONIC, &ts) == 0 ? 1e9 : 0.0;
    }();
    return freq;
}

} // namespace

Timestamp camera_now()
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return Timestamp(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

float camera_seconds_between(const Timestamp &t1, const Timestamp &t0)
{
    double freq = camera_frequency();
    if (freq == 0.0)
        return 1.0f;
    return float((double(t1) - double(t0)) / freq);
}
