// Range checks for indices taken from mesh data.  Faces, strips and grids
// may come from files or callers with indices outside the arrays; every
// operation that follows an index tests it with these first.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh/trimesh.h"

// i is a valid position in an array of n elements.
inline bool index_in_range(int i, size_t n) { return i >= 0 && size_t(i) < n; }

// Every corner of f names one of nv vertices.
inline bool face_in_range(const TriMesh::Face &f, size_t nv)
{
    return index_in_range(f[0], nv) && index_in_range(f[1], nv) && index_in_range(f[2], nv);
}

// The first corner of f that holds vertex v, or -1 when none does (a stale
// table or a caller's bad index).
inline int corner_of(const TriMesh::Face &f, int v)
{
    return f[0] == v ? 0 : f[1] == v ? 1 : f[2] == v ? 2 : -1;
}

// The first fault of form-0 strips (each its length followed by that many
// vertex indices) against nv vertices, strip by strip: a length that is
// negative or runs past the array, or an index outside the vertices.
struct StripFault {
    enum Kind { none, length, index } kind = none;
    size_t strip = 0; // the strip at fault, counted from 0
    int value = 0;    // its length, or the index
};

inline StripFault first_strip_fault(const std::vector<int> &s, size_t nv)
{
    for (size_t i = 0, strip = 0; i < s.size(); strip++) {
        const int len = s[i];
        if (len < 0 || size_t(len) > s.size() - i - 1)
            return StripFault{StripFault::length, strip, len};
        for (size_t k = i + 1; k <= i + size_t(len); k++)
            if (!index_in_range(s[k], nv))
                return StripFault{StripFault::index, strip, s[k]};
        i += size_t(len) + 1;
    }
    return StripFault{};
}
