// SM reader: a vertex count and vertex lines, then (optionally) a face
// count and triangles as three indices each.
#include "mesh/io/mesh_io.h"

bool read_sm(MeshInput &in, TriMesh *mesh)
{
    int nv;
    if (!in.scan_int(nv)) {
        TriMesh::error_printf("Couldn't read the vertex count.\n");
        return false;
    }
    if (!read_vertices_ascii(in, mesh, VertexLayout::positions(nv, 3)))
        return false;
    skip_comments(in);
    int nf;
    if (!in.scan_int(nf))
        return true; // a point cloud
    return read_faces_ascii(in, mesh, FaceLayout{nf, 0, -1, 0}, false);
}
