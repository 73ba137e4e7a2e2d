// libFuzzer target over the mesh reader: the input is a mesh file, read
// from memory as the dispatcher reads a file, once by its first bytes and
// once as binary STL.  A successful read must leave every index valid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mesh/io/mesh_io.h"

namespace {

void quiet(const char *) {}

void read_one(const uint8_t *data, size_t size, bool stl)
{
    MeshInput in;
    in.assign(data, size);
    TriMesh mesh;
    if (!read_mesh_input(in, "fuzz", stl, &mesh))
        return;
    const size_t nv = mesh.vertices.size();
    for (const TriMesh::Face &f : mesh.faces)
        for (int j = 0; j < 3; j++)
            if (f[j] < 0 || size_t(f[j]) >= nv)
                abort();
    if (!check_indices(&mesh))
        abort();
    // Colours and confidences come with every vertex or not at all.
    if ((!mesh.colors.empty() && mesh.colors.size() != nv) ||
        (!mesh.confidences.empty() && mesh.confidences.size() != nv))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool init = [] {
        TriMesh::set_verbosity(0);
        TriMesh::set_error_hook(quiet);
        return true;
    }();
    (void)init;
    read_one(data, size, false);
    read_one(data, size, true);
    return 0;
}
