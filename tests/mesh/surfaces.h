// Tessellated analytic surfaces with known normals and curvatures, for the
// geometry tests and benchmarks.
#pragma once

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "mesh/trimesh.h"

namespace vexlor_test {

// Icosahedron subdivided `levels` times and pushed onto the sphere of
// radius r about the origin; faces wind outwards (10 * 4^levels + 2 vertices).
inline TriMesh icosphere(int levels, float r)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<std::vector<double>> p = {
        {-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
        {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1},
    };
    std::vector<TriMesh::Face> f = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1},
    };
    auto unit = [](std::vector<double> q) {
        double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        return std::vector<double>{q[0] / l, q[1] / l, q[2] / l};
    };
    for (auto &q : p)
        q = unit(q);
    for (int level = 0; level < levels; level++) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            p.push_back(unit({p[a][0] + p[b][0], p[a][1] + p[b][1], p[a][2] + p[b][2]}));
            return mid[key] = int(p.size()) - 1;
        };
        std::vector<TriMesh::Face> next;
        for (const TriMesh::Face &face : f) {
            int a = midpoint(face[0], face[1]), b = midpoint(face[1], face[2]),
                c = midpoint(face[2], face[0]);
            next.push_back({face[0], a, c});
            next.push_back({face[1], b, a});
            next.push_back({face[2], c, b});
            next.push_back({a, b, c});
        }
        f.swap(next);
    }
    TriMesh m;
    for (const auto &q : p)
        m.vertices.push_back(Vec3(r * q[0], r * q[1], r * q[2]));
    m.faces = f;
    return m;
}

// A rows x cols grid of vertices, row-major, with two triangles per cell
// wound so that the normal is (d/du) x (d/dv) of the map; point(i, j) gives
// the position of row i, column j.  Columns wrap around when `closed`.
template <class Point>
TriMesh grid_surface(int rows, int cols, bool closed, Point point)
{
    TriMesh m;
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            m.vertices.push_back(point(i, j));
    const int cells = closed ? cols : cols - 1;
    for (int i = 0; i + 1 < rows; i++)
        for (int j = 0; j < cells; j++) {
            int a = i * cols + j, b = i * cols + (j + 1) % cols;
            int c = a + cols, d = b + cols;
            m.faces.push_back({a, b, d});
            m.faces.push_back({a, d, c});
        }
    return m;
}

// The cylinder of radius r about the z axis, `around` vertices per ring and
// `rings` rings spaced by `step`; normals point outwards.
inline TriMesh cylinder(float r, int around, int rings, float step)
{
    return grid_surface(rings, around, true, [=](int i, int j) {
        double a = 2.0 * M_PI * j / around;
        return Vec3(r * std::cos(a), r * std::sin(a), step * i);
    });
}

// Reverses every face, so that computed normals point the other way.
inline void flip_faces(TriMesh &m)
{
    for (TriMesh::Face &f : m.faces)
        std::swap(f[1], f[2]);
}

} // namespace vexlor_test
