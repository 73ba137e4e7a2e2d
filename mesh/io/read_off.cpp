// OFF reader: a count line after the "OFF" keyword, vertex lines, then
// polygon lines (vertex count first; per-face colours after the indices are
// dropped).
#include "mesh/io/mesh_io.h"

bool read_off(MeshInput &in, TriMesh *mesh)
{
    skip_comments(in);
    const char *b, *e;
    if (!in.next_line(b, e, 1024))
        return false;
    int nv, nf;
    if (!parse_int(b, e, nv) || !parse_int(b, e, nf)) {
        TriMesh::error_printf("Couldn't read the vertex and face counts.\n");
        return false;
    }
    return read_vertices_ascii(in, mesh, VertexLayout::positions(nv, 3)) &&
           read_faces_ascii(in, mesh, FaceLayout{nf, 1, 0, 1}, true);
}
