// OFF writer: the keyword, the counts, positions, then triangles.
#include <cstdio>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

bool write_off(TriMesh *mesh, FILE *f)
{
    if (fputs("OFF\n", f) < 0)
        return false;
    // need_faces runs before the count line because that line prints faces.size(), which has to
    // agree with the number of triangles written at the end.
    mesh->need_faces();
    if (fprintf(f, "%lu %lu 0\n", (unsigned long)mesh->vertices.size(),
                (unsigned long)mesh->faces.size()) < 0)
        return false;
    if (!write_vertices_ascii(mesh, f, "", nullptr, nullptr, false, nullptr, ""))
        return false;
    return write_faces_ascii(mesh, f, "3 ", "");
}
