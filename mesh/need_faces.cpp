// The face list from its compact forms, the strip layouts and face normals.
//
// Stored strips are walked strip by strip: a strip whose length is negative
// or runs past the array ends the walk, and strips of fewer than three
// vertices make no triangle, so no face is ever made from a length value.
#include <cstddef>
#include <vector>

#include "mesh/index_range.h"
#include "mesh/trimesh.h"

namespace {

// Calls visit(first, length) for each well-formed strip of a length-prefixed
// array, where first is the position of the strip's first vertex.
template <class Visit>
void for_each_strip(const std::vector<int> &strips, Visit visit)
{
    const size_t n = strips.size();
    size_t i = 0;
    while (i < n) {
        const int len = strips[i];
        if (len < 0 || size_t(len) > n - i - 1)
            return;
        visit(i + 1, size_t(len));
        i += size_t(len) + 1;
    }
}

} // namespace

void TriMesh::need_faces()
{
    if (!faces.empty())
        return;
    if (!strips.empty())
        unpack_strips();
    else if (!grid.empty())
        triangulate_grid();
}

Vec3 TriMesh::face_normal(int face)
{
    if (faces.empty())
        need_faces();
    if (!index_in_range(face, faces.size()) || !face_in_range(faces[face], vertices.size()))
        return Vec3();
    const Face &f = faces[face];
    return triangle_normal(vertices[f[0]], vertices[f[1]], vertices[f[2]]);
}

void TriMesh::unpack_strips()
{
    if (strips.empty() || !faces.empty())
        return;

    dprintf("Unpacking triangle strips... ");
    size_t ntris = 0;
    for_each_strip(strips, [&](size_t, size_t len) {
        if (len >= 3)
            ntris += len - 2;
    });
    faces.reserve(ntris);

    const int *s = strips.data();
    for_each_strip(strips, [&](size_t first, size_t len) {
        // Odd triangles swap their first two corners to keep the strip's
        // orientation.
        for (size_t k = 0; k + 2 < len; k++) {
            const int *t = s + first + k;
            if (k & 1)
                faces.push_back(Face(t[1], t[0], t[2]));
            else
                faces.push_back(Face(t[0], t[1], t[2]));
        }
    });
    dprintf("Done.\n  %d triangles\n", int(ntris));
}

void TriMesh::convert_strips(int form)
{
    if (strips.empty())
        return;
    const size_t n = strips.size();

    if (form == 1) {
        // Length-prefixed to terminated: shift left by one, turning each
        // length into the previous strip's terminator.
        if (strips[n - 1] == -1)
            return;
        int left = strips[0];
        for (size_t i = 1; i < n; i++) {
            if (left > 0) {
                strips[i - 1] = strips[i];
                left--;
            } else {
                strips[i - 1] = -1;
                left = strips[i];
            }
        }
        strips[n - 1] = -1;
    } else if (form == 0) {
        // Terminated to length-prefixed: shift right by one walking back,
        // counting each strip's vertices up to its terminator.
        if (strips[n - 1] != -1)
            return;
        int count = 0;
        for (size_t i = n - 1; i-- > 0;) {
            if (strips[i] == -1) {
                strips[i + 1] = count;
                count = 0;
            } else {
                strips[i + 1] = strips[i];
                count++;
            }
        }
        strips[0] = count;
    }
}
