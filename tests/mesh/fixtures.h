// Small meshes and a progress-message recorder shared by the mesh tests.
#pragma once

#include <string>
#include <vector>

#include "mesh/trimesh.h"

namespace vexlor_test {

// Records every TriMesh::dprintf message while alive (verbosity on), and
// restores the default printers afterwards.
class MessageLog {
public:
    MessageLog()
    {
        messages().clear();
        TriMesh::set_verbosity(1);
        TriMesh::set_dprintf_hook(record);
    }
    ~MessageLog() { TriMesh::set_dprintf_hook(nullptr); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // The messages so far, one per call, and then forgets them.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(messages());
        return out;
    }

private:
    static std::vector<std::string> &messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    static void record(const char *msg) { messages().push_back(msg); }
};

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
