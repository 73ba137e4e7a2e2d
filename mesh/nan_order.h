// NaN-safe ordering for selections, sorts and heaps over values that may
// not be numbers (NaN coordinates from binary files, NaN curvatures from
// degenerate faces).
//
// The built-in < is not a strict weak order once a NaN is present, which
// makes std::nth_element, std::sort and the heap algorithms undefined.
// nan_last_less orders every NaN after every number (all NaNs equivalent);
// among numbers it is exactly <, so results without NaN do not change.
// In a max-heap built with it a NaN counts as larger than any number.
#pragma once

#include <cmath>

// a before b: a < b among numbers; a number before any NaN; NaN never before.
template <class T>
inline bool nan_last_less(T a, T b)
{
    if (std::isnan(b))
        return !std::isnan(a);
    return a < b;
}

// The same order as a function object, for std::nth_element and friends.
struct NanLastLess {
    template <class T>
    bool operator()(T a, T b) const
    {
        return nan_last_less(a, b);
    }
};
