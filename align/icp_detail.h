// Small helpers shared by the ICP steps (not part of the public interface).
#pragma once

#include <cmath>

#include "mesh/trimesh.h"
#include "mesh/xform.h"

namespace icp_detail {

// Index of a vertex given its address in the mesh's vertex array (the form
// in which the KD-tree returns it).
inline int vertex_index(const TriMesh *mesh, const float *p)
{
    return int((p - &mesh->vertices[0][0]) / 3);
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
