// The axis-aligned box of a point set, coordinate by coordinate, never
// taking a NaN.  The mesh bounds, the KD-tree's nodes and the overlap grid
// all take their box from here, so that a missing sample (stored as NaN,
// often at vertex 0) leaves the box as the other coordinates make it.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "mesh/vec.h"

struct PointBox {
    // +inf and -inf on an axis where no point has a number.
    Vec3 min, max;

    // Some point has a number on axis a.
    bool has_axis(int a) const { return min[a] <= max[a]; }
};

// point(i) gives the three floats of point i, for i < n.  A bound moves only
// for a coordinate strictly beyond it, so among equal values (0 and -0) the
// first stays, and a NaN coordinate never enters.
template <class PointAt>
inline PointBox point_box(size_t n, PointAt point)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Scalars, so that each bound stays in a register (a min/max instruction).
    float lo0 = inf, lo1 = inf, lo2 = inf, hi0 = -inf, hi1 = -inf, hi2 = -inf;
    for (size_t i = 0; i < n; i++) {
        const float *p = point(i);
        const float x = p[0], y = p[1], z = p[2];
        lo0 = x < lo0 ? x : lo0;
        lo1 = y < lo1 ? y : lo1;
        lo2 = z < lo2 ? z : lo2;
        hi0 = x > hi0 ? x : hi0;
        hi1 = y > hi1 ? y : hi1;
        hi2 = z > hi2 ? z : hi2;
    }
    PointBox b;
    b.min = Vec3(lo0, lo1, lo2);
    b.max = Vec3(hi0, hi1, hi2);
    return b;
}

inline PointBox point_box(const std::vector<Vec3> &pts)
{
    return point_box(pts.size(), [&pts](size_t i) { return pts[i].v; });
}
