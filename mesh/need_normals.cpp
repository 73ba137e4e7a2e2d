// Vertex normals.
//
// Meshes: each triangle adds its area-length normal to its corners, weighted
// at each corner by the inverse squared lengths of the two edges that meet
// there (so small, close triangles count most).  Point clouds: the normal is
// the direction of least spread of the six nearest points (the smallest
// eigenvector of their scatter about the vertex), turned towards +z.
#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/index_range.h"
#include "mesh/kdtree.h"
#include "mesh/linalg.h"
#include "mesh/trimesh.h"

namespace {

inline bool is_finite(const Vec3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A corner whose weight is not a finite number (an edge of length zero, or
// one so short that its squared length underflows) adds nothing.
inline void add_weighted(Vec3 &normal, const Vec3 &n, float weight)
{
    Vec3 contribution = n * weight;
    if (is_finite(contribution))
        normal += contribution;
}

// One triangle's contribution to its three corners; reversed triangles
// (every second one of a strip) use b x a.
inline void add_triangle(const std::vector<Vec3> &vertices, std::vector<Vec3> &normals, int i0,
                         int i1, int i2, bool reversed)
{
    const Vec3 &p0 = vertices[i0], &p1 = vertices[i1], &p2 = vertices[i2];
    Vec3 a = p0 - p1, b = p1 - p2, c = p2 - p0;
    float la = squared_length(a), lb = squared_length(b), lc = squared_length(c);
    Vec3 n = reversed ? cross(b, a) : cross(a, b);
    add_weighted(normals[i0], n, 1.0f / (la * lc));
    add_weighted(normals[i1], n, 1.0f / (la * lb));
    add_weighted(normals[i2], n, 1.0f / (lb * lc));
}

inline bool triangle_in_range(int i0, int i1, int i2, size_t nv)
{
    return index_in_range(i0, nv) && index_in_range(i1, nv) && index_in_range(i2, nv);
}

// Strips are walked one by one; a length that is negative or runs past the
// array ends the walk, and a triangle naming a vertex that does not exist
// is skipped.
void normals_from_strips(const TriMesh &mesh, std::vector<Vec3> &normals)
{
    const std::vector<int> &s = mesh.strips;
    const size_t n = s.size(), nv = mesh.vertices.size();
    size_t i = 0;
    while (i < n) {
        const int len = s[i];
        if (len < 0 || size_t(len) > n - i - 1)
            break;
        const int *t = s.data() + i + 1;
        for (int k = 0; k + 2 < len; k++) {
            if (triangle_in_range(t[k], t[k + 1], t[k + 2], nv))
                add_triangle(mesh.vertices, normals, t[k], t[k + 1], t[k + 2], k & 1);
        }
        i += size_t(len) + 1;
    }
}

void normals_from_faces(const TriMesh &mesh, std::vector<Vec3> &normals)
{
    const size_t nv = mesh.vertices.size();
    for (const TriMesh::Face &f : mesh.faces) {
        if (face_in_range(f, nv))
            add_triangle(mesh.vertices, normals, f[0], f[1], f[2], false);
    }
}

void normals_from_point_cloud(const TriMesh &mesh, std::vector<Vec3> &normals)
{
    const std::vector<Vec3> &verts = mesh.vertices;
    if (verts.empty())
        return;
    const int k = 6;
    KDtree tree(verts);
    std::vector<const float *> near;
    near.reserve(k);
    for (size_t i = 0; i < verts.size(); i++) {
        const Vec3 &p = verts[i];
        tree.k_closest(near, k, p, 0.0f, nullptr);
        if (near.size() < 3) {
            TriMesh::dprintf("Warning: not enough points for vertex %d\n", int(i));
            normals[i] = Vec3(0.0f, 0.0f, 1.0f);
            continue;
        }
        // Spread about the vertex itself; the first (nearest) result is
        // normally the vertex and is left out.
        float c[3][3] = {};
        for (size_t j = 1; j < near.size(); j++) {
            Vec3 d = Vec3(near[j]) - p;
            for (int r = 0; r < 3; r++)
                for (int col = 0; col < 3; col++)
                    c[r][col] += d[r] * d[col];
        }
        float eigenvalues[3];
        eigen_decompose(c, eigenvalues);
        Vec3 normal(c[0][0], c[1][0], c[2][0]);
        if (normal[2] < 0.0f)
            normal = -normal;
        normals[i] = normal;
    }
}

} // namespace

void TriMesh::need_normals()
{
    const size_t nv = vertices.size();
    if (normals.size() == nv)
        return;

    dprintf("Computing normals... ");
    normals.clear();
    normals.resize(nv, Vec3(0.0f, 0.0f, 0.0f));

    if (!strips.empty()) {
        normals_from_strips(*this, normals);
    } else {
        need_faces();
        if (!faces.empty())
            normals_from_faces(*this, normals);
        else
            normals_from_point_cloud(*this, normals);
    }

    for (Vec3 &n : normals)
        normalize(n);
    dprintf("Done.\n");
}
