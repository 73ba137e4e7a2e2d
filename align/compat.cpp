// Normal and colour compatibility tests for the KD-tree searches of ICP
// matching.
#include "align/compat.h"

#include <cmath>

#include "align/icp_detail.h"
#include "mesh/trimesh.h"

namespace {

// Dot product summed (x + y) + z.
inline float dot3(const Vec3 &a, const Vec3 &b)
{
    // Float addition is not associative, so another grouping could round differently and flip a
    // test that lies right at its threshold.
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

} // namespace

using icp_detail::vertex_index;

NormCompat::NormCompat(const Vec3 &normal_, const TriMesh *mesh_, float threshold_)
    : normal(normal_), mesh(mesh_), threshold(threshold_)
{
}

bool NormCompat::operator()(const float *p) const
{
    int j = vertex_index(mesh, p);
    if (j < 0)
        return false;
    // Asked before the normals are looked at: rejecting a border vertex here would send the search
    // on to a farther interior vertex, and the caller would keep a pair it should drop.
    if (icp_detail::on_boundary(mesh, j))
        return true;
    if (!one_per_vertex(*mesh, mesh->normals))
        return false;
    return dot3(normal, mesh->normals[j]) > threshold;
}

ColorCompat::ColorCompat(const Color &color_, const Vec3 &direction_, const TriMesh *mesh_,
                         float dir_threshold_, float color_threshold_,
                         const std::vector<Vec3> *directions_)
    : color(color_), direction(direction_), mesh(mesh_), dir_threshold(dir_threshold_),
      color_threshold(color_threshold_), directions(directions_)
{
}

bool ColorCompat::operator()(const float *p) const
{
    int j = vertex_index(mesh, p);
    // The null test must precede the dereference, and the size checks make j a valid index into
    // both arrays read below.
    if (j < 0 || !directions || !one_per_vertex(*mesh, *directions) || !has_vertex_colors(mesh))
        return false;
    // Accepted only at or above the threshold, so a NaN never passes.
    if (!(dot3(direction, (*directions)[j]) >= dir_threshold))
        return false;
    const Color &c = mesh->colors[j];
    // Colours (0.5, 0.5, 0.5) and (0.25, 0.5, 0.75) give 0 + 0.25 + 0.25 = 0.5, which a threshold
    // of 0.5 rejects.
    float diff = (std::fabs(color[1] - c[1]) + std::fabs(color[0] - c[0])) +
                 std::fabs(color[2] - c[2]);
    return diff < color_threshold;
}
