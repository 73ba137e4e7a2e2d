// Mesh statistics: one per-element quantity (valence, face area, corner
// angle, edge bend, edge length, a coordinate) reduced to one number.  Sums
// are single precision in collection order; the median is found by
// nth-element selection under the NaN-last order.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/index_range.h"
#include "mesh/nan_order.h"
#include "mesh/trimesh.h"

namespace {

// The mesh is taken by non-const reference because the need_ calls may build and keep faces,
// neighbours or the across-edge table. A quantity that matches no case leaves the result empty,
// which statistic turns into 0.
std::vector<float> collect(TriMesh &m, StatisticQuantity quantity)
{
    std::vector<float> v;
    const size_t nv = m.vertices.size();
    switch (quantity) {
    case StatisticQuantity::valence:
        m.need_neighbors();
        for (const std::vector<int> &n : m.neighbors)
            v.push_back(float(n.size()));
        break;
    case StatisticQuantity::face_area:
        m.need_faces();
        for (int i = 0; i < int(m.faces.size()); i++)
            v.push_back(length(m.face_normal(i)));
        break;
    case StatisticQuantity::corner_angle:
        m.need_faces();
        for (int i = 0; i < int(m.faces.size()); i++)
            for (int j = 0; j < 3; j++)
                v.push_back(m.corner_angle(i, j));
        break;
    case StatisticQuantity::edge_bend:
        m.need_across_edge();
        // Each face is asked about its three edges, so an edge whose two faces name each other is
        // collected twice, once from either side. Border edges are left out, since the 0 edge_bend
        // returns for them would pull down a mean.
        for (int i = 0; i < int(m.across_edge.size()); i++)
            for (int j = 0; j < 3; j++)
                if (m.across_edge[i][j] >= 0)
                    v.push_back(m.edge_bend(i, j));
        break;
    case StatisticQuantity::edge_length:
        m.need_faces();
        for (const TriMesh::Face &f : m.faces) {
            // Such a face is skipped here, while under face_area and corner_angle it still adds a
            // 0 that counts in n.
            if (!face_in_range(f, nv))
                continue;
            for (int j = 0; j < 3; j++)
                v.push_back(distance(m.vertices[f[j]], m.vertices[f[(j + 1) % 3]]));
        }
        break;
    case StatisticQuantity::x:
    case StatisticQuantity::y:
    case StatisticQuantity::z: {
        // Relies on x, y and z being consecutive enumerators in that order: y minus x gives 1, the
        // second coordinate.
        const int axis = int(quantity) - int(StatisticQuantity::x);
        for (const Vec3 &p : m.vertices)
            v.push_back(p[axis]);
        break;
    }
    }
    return v;
}

// Sum of f(value) in order, from 0, in single precision.
template <class F>
float sum_of(const std::vector<float> &v, F f)
{
    float s = 0.0f;
    for (float x : v)
        s += f(x);
    return s;
}

// Needs a non-empty v: min, max and median dereference an element and the means divide by n. The
// median also reorders v.
float reduce(std::vector<float> &v, StatisticOp op)
{
    const float n = float(v.size());
    switch (op) {
    case StatisticOp::min:
        return *std::min_element(v.begin(), v.end(), NanLastLess());
    case StatisticOp::max:
        return *std::max_element(v.begin(), v.end(), NanLastLess());
    case StatisticOp::mean:
        return sum_of(v, [](float x) { return x; }) / n;
    case StatisticOp::mean_abs:
        return sum_of(v, [](float x) { return x < 0.0f ? -x : x; }) / n;
    case StatisticOp::rms:
        return std::sqrt(sum_of(v, [](float x) { return x * x; }) / n);
    case StatisticOp::median: {
        // For 1, 9, 3, 5 half is 2: selection puts 5 at index 2 with 1 and 3 before it, so lower
        // is 3 and the result 4. With five values, index 2 is already the middle.
        const size_t half = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + half, v.end(), NanLastLess());
        const float upper = v[half];
        if (v.size() % 2)
            return upper;
        // Rank half - 1 is the largest of the part before rank half.
        const float lower = *std::max_element(v.begin(), v.begin() + half, NanLastLess());
        return (upper + lower) * 0.5f;
    }
    case StatisticOp::std_dev: {
        const float mean = sum_of(v, [](float x) { return x; }) / n;
        return std::sqrt(sum_of(v, [mean](float x) { return (x - mean) * (x - mean); }) / n);
    }
    case StatisticOp::total:
        return sum_of(v, [](float x) { return x; });
    }
    return 0.0f;
}

} // namespace

float TriMesh::statistic(StatisticOp op, StatisticQuantity quantity)
{
    std::vector<float> v = collect(*this, quantity);
    if (v.empty())
        return 0.0f;
    return reduce(v, op);
}

float TriMesh::corner_angle(int face, int corner)
{
    if (faces.empty())
        need_faces();
    if (!index_in_range(face, faces.size()) || !index_in_range(corner, 3) ||
        !face_in_range(faces[face], vertices.size()))
        return 0.0f;
    const Face &f = faces[face];
    const Vec3 &p = vertices[f[corner]];
    // The modulo wraps round the triangle: corner 2 measures towards corners 0 and 1.
    const Vec3 a = vertices[f[(corner + 1) % 3]] - p;
    const Vec3 b = vertices[f[(corner + 2) % 3]] - p;
    // No angle at a corner with a zero-length edge (or lengths whose
    // product underflows).
    const float lengths = length(a) * length(b);
    // Written as a negation so that a NaN length also ends here.
    if (!(lengths > 0.0f))
        return 0.0f;
    const float c = dot(a, b) / lengths;
    // Rounding can push the quotient just past 1 for nearly parallel edges, where acos would give
    // NaN.
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

float TriMesh::edge_bend(int face, int edge)
{
    if (across_edge.empty())
        need_across_edge();
    if (!index_in_range(face, across_edge.size()) || !index_in_range(face, faces.size()) ||
        !index_in_range(edge, 3) || !face_in_range(faces[face], vertices.size()))
        return 0.0f;
    const int other = across_edge[face][edge];
    // A border edge holds -1 and leaves here.
    if (!index_in_range(other, faces.size()))
        return 0.0f;
    // Both normals are as long as their face's area, so the length of c is the product of the
    // areas times the sine of the angle between them. Bends of 30 and 150 degrees therefore give
    // the same size.
    const Vec3 c = cross(face_normal(face), face_normal(other));
    const Face &f = faces[face];
    const Vec3 e = vertices[f[(edge + 2) % 3]] - vertices[f[(edge + 1) % 3]];
    const float lc = length(c);
    // The cross product lies along the shared edge, and e runs the way this face goes round it, so
    // their dot product tells a convex fold from a concave one.
    return dot(e, c) >= 0.0f ? lc : -lc;
}
