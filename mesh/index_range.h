// Range checks for indices taken from mesh data.  Faces, strips and grids
// may come from files or callers with indices outside the arrays; every
// operation that follows an index tests it with these first.
#pragma once

#include <cstddef>

#include "mesh/trimesh.h"

// i is a valid position in an array of n elements.
inline bool index_in_range(int i, size_t n)
{
    return i >= 0 && size_t(i) < n;
}

// Every corner of f names one of nv vertices.
inline bool face_in_range(const TriMesh::Face &f, size_t nv)
{
    return index_in_range(f[0], nv) && index_in_range(f[1], nv) &&
           index_in_range(f[2], nv);
}

// The first corner of f that holds vertex v, or -1 when none does (a stale
// table or a caller's bad index).
inline int corner_of(const TriMesh::Face &f, int v)
{
    return f[0] == v ? 0 : f[1] == v ? 1 : f[2] == v ? 2 : -1;
}
