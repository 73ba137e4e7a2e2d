// VIVID range-scan reader: a 132-byte header, then big-endian counts,
// double-precision vertices and polygon records.
#include "mesh/io/mesh_io.h"

bool read_vivid(MeshInput &in, TriMesh *mesh)
{
    const bool swap = !host_is_big_endian();
    // The rest of the 132-byte header; a short one is not noticed here.
    in.advance(127);

    int32_t count;
    if (!read_4_bytes(in, swap, count)) {
        TriMesh::error_printf("Couldn't read vertex count.\n");
        return false;
    }
    if (count < 0) {
        TriMesh::error_printf("Bad vertex count %d.\n", count);
        return false;
    }
    TriMesh::dprintf("\n  Reading %d vertices... ", count);
    if (24ULL * (unsigned)count > in.remaining()) {
        TriMesh::error_printf("Couldn't read vertex.\n");
        return false;
    }
    const size_t v0 = mesh->vertices.size();
    mesh->vertices.resize(v0 + size_t(count));
    const unsigned char *r = in.cur();
    for (size_t i = 0; i < size_t(count); i++, r += 24) {
        double p[3];
        std::memcpy(p, r, sizeof p);
        if (swap)
            for (double &x : p)
                reverse_8_bytes(&x);
        mesh->vertices[v0 + i] = Vec3(p[0], p[1], p[2]);
    }
    in.advance(24 * size_t(count));

    int32_t faces;
    if (!read_4_bytes(in, swap, faces)) {
        TriMesh::error_printf("Couldn't read face count.\n");
        return false;
    }
    // Faces read before a short polygon record stay; the read succeeds.
    read_faces_binary(in, mesh, swap, FaceLayout{faces, 4, 0, 4});
    return true;
}
