// Small helpers shared by the ICP steps (not part of the public interface).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "mesh/trimesh.h"
#include "mesh/xform.h"

namespace icp_detail {

// Index of the vertex at p (the form in which the KD-tree returns it), or
// -1 when p is not the start of one of mesh's vertices.  p may point
// anywhere, so it is placed by its address: comparing or subtracting
// pointers into different arrays is undefined.
inline int vertex_index(const TriMesh *mesh, const float *p)
{
    if (!mesh || mesh->vertices.empty() || !p)
        return -1;
    const uintptr_t first = reinterpret_cast<uintptr_t>(mesh->vertices.data());
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at < first)
        return -1;
    const uintptr_t offset = at - first;
    if (offset % sizeof(Vec3) != 0 || offset / sizeof(Vec3) >= mesh->vertices.size())
        return -1;
    return int(offset / sizeof(Vec3));
}

// Whether vertex j is marked as on an open border in mesh->boundary (made
// by TriMesh::need_boundary); a vertex it does not cover is not.
inline bool on_boundary(const TriMesh *mesh, int j)
{
    return j >= 0 && size_t(j) < mesh->boundary.size() && mesh->boundary[size_t(j)] != 0;
}

// True when every element is a finite number.
inline bool is_finite(const Xform &xf)
{
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(xf[i]))
            return false;
    return true;
}

// Moves a view's transform by motion, unless a degenerate fit left motion
// without finite numbers.
inline void apply_motion(const Xform &motion, Xform &xf)
{
    if (is_finite(motion))
        xf = motion * xf;
}

} // namespace icp_detail
