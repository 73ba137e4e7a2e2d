// OBJ writer: v (and vn) lines, then f lines with one-based indices.  The
// indices are raised in the mesh for the writing and lowered again on
// every path.
#include <cstdio>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

namespace {

// Adds delta to every face index; unsigned arithmetic, so even an index at
// the edge of the int range comes back exactly.
void shift_indices(TriMesh *mesh, unsigned delta)
{
    for (TriMesh::Face &t : mesh->faces)
        for (int k = 0; k < 3; k++)
            t[k] = int(unsigned(t[k]) + delta);
}

class OneBased {
public:
    explicit OneBased(TriMesh *mesh) : mesh_(mesh) { shift_indices(mesh_, 1u); }
    ~OneBased() { shift_indices(mesh_, ~0u); }
    OneBased(const OneBased &) = delete;
    OneBased &operator=(const OneBased &) = delete;

private:
    TriMesh *mesh_;
};

bool write_faces_with_normals(const TriMesh &mesh, FILE *f)
{
    for (const TriMesh::Face &t : mesh.faces)
        if (fprintf(f, "f %d//%d %d//%d %d//%d\n", t[0], t[0], t[1], t[1], t[2], t[2]) < 6)
            return false;
    return true;
}

} // namespace

bool write_obj(TriMesh *mesh, FILE *f, bool write_norm)
{
    if (fputs("# OBJ\n", f) < 0)
        return false;
    if (write_norm)
        mesh->need_normals();
    if (!write_vertices_ascii(mesh, f, "v ", write_norm ? "\nvn " : nullptr, nullptr, false,
                              nullptr, ""))
        return false;
    mesh->need_faces();
    OneBased raised(mesh);
    if (write_norm)
        return write_faces_with_normals(*mesh, f);
    return write_faces_ascii(mesh, f, "f ", "");
}
