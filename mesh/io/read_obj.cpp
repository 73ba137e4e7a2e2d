// Wavefront OBJ reader: "v" positions, "vn" normals and "f"/"t" polygons
// (texture and normal indices after '/' ignored; negative indices count
// back from the last vertex read), lines of at most 1023 characters.
#include "mesh/io/mesh_io.h"

namespace {

// The line [p, e) starts with the keyword (in any case, as every prefix
// test of the readers) and a blank or tab.
inline bool keyword(const char *p, const char *e, const char *word, size_t n)
{
    if (size_t(e - p) <= n || (p[n] != ' ' && p[n] != '\t'))
        return false;
    for (size_t i = 0; i < n; i++)
        if ((p[i] | 0x20) != word[i])
            return false;
    return true;
}

bool read_three(const char *p, const char *e, Vec3 &v)
{
    return parse_float(p, e, v[0]) && parse_float(p, e, v[1]) && parse_float(p, e, v[2]);
}

// The polygon of a face line after its keyword; false for an index that
// does not fit an int.
bool read_polygon(const char *p, const char *e, int nv, std::vector<int> &idx)
{
    idx.clear();
    for (;;) {
        int i;
        bool overflow = false;
        if (!parse_int(p, e, i, &overflow))
            return !overflow;
        idx.push_back(i < 0 ? i + nv : i - 1);
        // The rest of the token ("/vt/vn").
        while (p < e && !is_space_char((unsigned char)*p))
            p++;
    }
}

} // namespace

bool read_obj(MeshInput &in, TriMesh *mesh)
{
    std::vector<int> idx;
    for (;;) {
        skip_comments(in);
        if (in.at_end())
            return true;
        const char *b, *e;
        if (!in.next_line(b, e, 1024))
            return false;
        if (keyword(b, e, "v", 1)) {
            Vec3 v;
            if (!read_three(b + 2, e, v)) {
                TriMesh::error_printf("Couldn't read vertex %zu\n", mesh->vertices.size());
                return false;
            }
            mesh->vertices.push_back(v);
        } else if (keyword(b, e, "vn", 2)) {
            Vec3 n;
            if (!read_three(b + 3, e, n)) {
                TriMesh::error_printf("Couldn't read normal %zu\n", mesh->normals.size());
                return false;
            }
            mesh->normals.push_back(n);
        } else if (keyword(b, e, "f", 1) || keyword(b, e, "t", 1)) {
            const int nv = int(mesh->vertices.size());
            if (!read_polygon(b + 2, e, nv, idx)) {
                TriMesh::error_printf("Vertex index out of range on face line [%.*s].\n",
                                      int(e - b), b);
                return false;
            }
            triangulate_polygon(mesh, idx.data(), int(idx.size()), mesh->faces);
        }
    }
}
