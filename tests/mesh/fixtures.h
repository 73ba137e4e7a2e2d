// Small meshes shared by the mesh tests (and their message recorder).
#pragma once

#include <string>
#include <vector>

#include "mesh/trimesh.h"
#include "support/message_log.h"

namespace vexlor_test {

typedef std::vector<std::vector<int>> IntLists;

// Faces as plain lists, for comparisons that print readably.
inline IntLists face_lists(const std::vector<TriMesh::Face> &faces)
{
    IntLists out;
    for (const TriMesh::Face &f : faces)
        out.push_back({f[0], f[1], f[2]});
    return out;
}

inline TriMesh make_mesh(const std::vector<Vec3> &verts, const std::vector<TriMesh::Face> &faces)
{
    TriMesh m;
    m.vertices = verts;
    m.faces = faces;
    return m;
}

// n vertices that are never at the origin (the grid code treats the origin as
// "no sample"), spread along a line.
inline std::vector<Vec3> line_vertices(int n)
{
    std::vector<Vec3> v;
    for (int i = 0; i < n; i++)
        v.push_back(Vec3(i + 1, 0.5f * i, 1));
    return v;
}

// A closed tetrahedron with outward, consistently oriented faces.
inline TriMesh tetrahedron()
{
    return make_mesh({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
                     {TriMesh::Face(0, 2, 1), TriMesh::Face(0, 1, 3), TriMesh::Face(1, 2, 3),
                      TriMesh::Face(0, 3, 2)});
}

} // namespace vexlor_test
