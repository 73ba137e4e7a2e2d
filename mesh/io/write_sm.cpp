// SM writer: vertex count and positions, face count and index triples,
// then the closing "0 0" line.
#include <cstdio>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

bool write_sm(TriMesh *mesh, FILE *f)
{
    if (fprintf(f, "%lu\n", (unsigned long)mesh->vertices.size()) < 0)
        return false;
    if (!write_vertices_ascii(mesh, f, "", nullptr, nullptr, false, nullptr, ""))
        return false;
    mesh->need_faces();
    if (fprintf(f, "%lu\n", (unsigned long)mesh->faces.size()) < 0)
        return false;
    if (!write_faces_ascii(mesh, f, "", ""))
        return false;
    return fputs("0 0\n", f) >= 0;
}
