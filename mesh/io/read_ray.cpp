// RAY scene reader: "#vertex x y z" and "#shape_triangle m a b c" records
// among other words, which are passed over.
#include "mesh/io/mesh_io.h"

bool read_ray(MeshInput &in, TriMesh *mesh)
{
    char word[1024];
    for (;;) {
        if (!in.scan_word(word, sizeof word))
            return true;
        if (begins_with(word, "#vertex")) {
            Vec3 v;
            if (!in.scan_float(v[0]) || !in.scan_float(v[1]) || !in.scan_float(v[2])) {
                TriMesh::error_printf("Couldn't read vertex %zu\n", mesh->vertices.size());
                return false;
            }
            mesh->vertices.push_back(v);
        } else if (begins_with(word, "#shape_triangle")) {
            int m, a, b, c;
            if (!in.scan_int(m) || !in.scan_int(a) || !in.scan_int(b) || !in.scan_int(c)) {
                TriMesh::error_printf("Couldn't read triangle %zu\n", mesh->faces.size());
                return false;
            }
            mesh->faces.emplace_back(a, b, c);
        }
    }
}
