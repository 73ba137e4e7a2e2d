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
    if (!in.read(&count, 4)) {
        TriMesh::error_printf("Couldn't read the STL facet count.\n");
        return false;
    }
    if (swap)
        reverse_4_bytes(&count);
    if (count <= 0)
        return true;
    const size_t facet = 50;
    if ((unsigned long long)count * facet > in.remaining()) {
        report_count_too_large("Facet", count);
        return false;
    }

    const size_t n = size_t(count);
    const int v0 = int(mesh->vertices.size());
    mesh->vertices.reserve(mesh->vertices.size() + 3 * n);
    mesh->faces.reserve(mesh->faces.size() + n);
    const unsigned char *r = in.cur();
    for (size_t i = 0; i < n; i++, r += facet) {
        // Three corners after the facet normal.
        float c[9];
        std::memcpy(c, r + 12, sizeof c);
        if (swap)
            reverse_4_bytes_each(c, 9);
        mesh->vertices.emplace_back(c[0], c[1], c[2]);
        mesh->vertices.emplace_back(c[3], c[4], c[5]);
        mesh->vertices.emplace_back(c[6], c[7], c[8]);
        const int v = v0 + 3 * int(i);
        mesh->faces.emplace_back(v, v + 1, v + 2);
    }
    in.advance(n * facet);
    return true;
}
