// RAY writer: a fixed scene preamble, one "#vertex" record per vertex with
// its normal, one "#shape_triangle" record per face.
#include <cstdio>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

bool write_ray(TriMesh *mesh, FILE *f)
{
    mesh->need_normals();
    if (fputs("#camera 0 0 1 0 0 -1 0 1 0 0.2\n"
              "#background 0 0 0\n"
              "#ambient 0 0 0\n"
              "#material_num 1\n"
              "#material 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1  -1  !!\n",
              f) < 0)
        return false;
    if (fprintf(f, "#vertex_num %lu\n", (unsigned long)mesh->vertices.size()) < 0)
        return false;
    if (!write_vertices_ascii(mesh, f, "#vertex ", "  ", nullptr, false, nullptr, "  0 0"))
        return false;
    mesh->need_faces();
    return write_faces_ascii(mesh, f, "#shape_triangle 0  ", "");
}
