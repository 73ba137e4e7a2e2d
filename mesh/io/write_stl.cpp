// Binary STL writer: 80 blank header bytes, the facet count, then per
// facet the unit normal, three corners and a zero attribute word, all
// little-endian.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

namespace {

// The corners are read from the vertex array, so every index must name a
// vertex of this mesh.
bool faces_in_range(const TriMesh &mesh)
{
    const unsigned nv = unsigned(mesh.vertices.size());
    for (size_t i = 0; i < mesh.faces.size(); i++) {
        const TriMesh::Face &t = mesh.faces[i];
        for (int k = 0; k < 3; k++) {
            if (unsigned(t[k]) >= nv) {
                TriMesh::error_printf("Face %lu names vertex %d of %u.\n", (unsigned long)i, t[k],
                                      nv);
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool write_stl(TriMesh *mesh, FILE *f)
{
    const bool swap = host_is_big_endian();
    char header[80];
    std::memset(header, ' ', sizeof header);
    if (fwrite(header, 1, sizeof header, f) != sizeof header)
        return false;

    mesh->need_faces();
    if (!faces_in_range(*mesh))
        return false;
    uint32_t count = uint32_t(mesh->faces.size());
    if (swap)
        reverse_4_bytes_each(&count, 1);
    if (fwrite(&count, 4, 1, f) != 1)
        return false;

    unsigned char record[50];
    record[48] = record[49] = 0;
    for (size_t i = 0; i < mesh->faces.size(); i++) {
        const TriMesh::Face &t = mesh->faces[i];
        Vec3 n = mesh->face_normal(int(i));
        normalize(n);
        std::memcpy(record, &n, 12);
        for (int k = 0; k < 3; k++)
            std::memcpy(record + 12 + 12 * k, &mesh->vertices[t[k]], 12);
        if (swap)
            reverse_4_bytes_each(record, 12);
        if (fwrite(record, 1, sizeof record, f) != sizeof record)
            return false;
    }
    return true;
}
