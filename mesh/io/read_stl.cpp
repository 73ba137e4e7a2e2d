// Binary STL reader: an 80-byte header, a little-endian facet count and
// 50-byte facets (normal, three corners, attribute word).  Every facet gets
// three new vertices; corners shared by facets are not merged.
#include "mesh/io/mesh_io.h"

bool read_stl(MeshInput &in, TriMesh *mesh)
{
    const bool swap = host_is_big_endian();
    if (!in.skip(80)) {
        TriMesh::error_printf("Couldn't read the STL header.\n");
        return false;
    }
    int32_t count;
    if (!read_4_bytes(in, swap, count)) {
        TriMesh::error_printf("Couldn't read the STL facet count.\n");
        return false;
    }
    if (count <= 0)
        return true;
    const size_t facet = 50;
    if ((unsigned long long)count * facet > in.remaining()) {
        report_count_too_large("Facet", count);
        return false;
    }

    const size_t n = size_t(count);
    const size_t v0 = mesh->vertices.size(), f0 = mesh->faces.size();
    mesh->vertices.resize(v0 + 3 * n);
    mesh->faces.resize(f0 + n);
    // The three corners follow the facet normal as nine floats, the layout
    // of three consecutive vertices.
    float *corner = mesh->vertices[v0].v;
    TriMesh::Face *face = &mesh->faces[f0];
    const unsigned char *r = in.cur();
    for (size_t i = 0; i < n; i++, r += facet, corner += 9) {
        std::memcpy(corner, r + 12, 36);
        if (swap)
            reverse_4_bytes_each(corner, 9);
        const int v = int(v0 + 3 * i);
        face[i] = TriMesh::Face(v, v + 1, v + 2);
    }
    in.advance(n * facet);
    return true;
}
