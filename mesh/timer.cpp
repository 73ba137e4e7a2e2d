#include "mesh/timer.h"

#include <ctime>

namespace {

// Counter frequency, asked of the clock once; 0 when it has none.  A
// function-local static so that timers used before main (the camera's
// constructors) do not depend on another file's initialisation.
double counter_frequency()
{
    static const double freq = [] {
        timespec ts;
        return clock_gettime(CLOCK_MONOTONIC, &ts) == 0 ? 1e9 : 0.0;
    }();
    return freq;
}

// High word signed, low word unsigned, as a double.
double counter_to_double(Timestamp t)
{
    int32_t hi = int32_t(t >> 32);
    uint32_t lo = uint32_t(t & 0xffffffffu);
    return double(hi) * 4294967296.0 + double(lo);
}

} // namespace

Timestamp now()
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return Timestamp(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

float seconds_between(const Timestamp &t1, const Timestamp &t0)
{
    double freq = counter_frequency();
    if (freq == 0.0)
        return 1.0f;
    return float((counter_to_double(t1) - counter_to_double(t0)) / freq);
}
