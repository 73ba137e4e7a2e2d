// Meshes built in code for the alignment tests and benchmarks, and the
// motions applied to them.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "align/experiment.h"
#include "mesh/linalg.h"

namespace align_test {

// Two triangles per cell of a grid of nx x ny vertices numbered row by row.
inline void add_grid_faces(TriMesh *mesh, int nx, int ny)
{
    for (int iy = 0; iy + 1 < ny; iy++)
        for (int ix = 0; ix + 1 < nx; ix++) {
            int a = iy * nx + ix, b = a + 1, c = a + nx, d = c + 1;
            mesh->faces.push_back(TriMesh::Face(a, b, d));
            mesh->faces.push_back(TriMesh::Face(a, d, c));
        }
}

// A bumpy height field with no symmetry, so that every rigid motion is
// constrained; n x n vertices over a square of the given size centred on
// the origin, exact unit normals from the gradient, and colour stripes
// (sharp edges, so that the edge vertices are significant) when asked.
inline TriMesh *bumpy_patch(int n, float size, bool colored = false)
{
    TriMesh *mesh = new TriMesh;
    const float step = size / float(n - 1);
    for (int iy = 0; iy < n; iy++)
        for (int ix = 0; ix < n; ix++) {
            double x = -0.5 * size + ix * step, y = -0.5 * size + iy * step;
            double z = 0.35 * std::sin(1.1 * x + 0.3) * std::cos(0.8 * y) +
                       0.25 * std::sin(0.6 * x * y) + 0.1 * x;
            double fx = 0.385 * std::cos(1.1 * x + 0.3) * std::cos(0.8 * y) +
                        0.15 * y * std::cos(0.6 * x * y) + 0.1;
            double fy = -0.28 * std::sin(1.1 * x + 0.3) * std::sin(0.8 * y) +
                        0.15 * x * std::cos(0.6 * x * y);
            double l = std::sqrt(fx * fx + fy * fy + 1.0);
            mesh->vertices.push_back(Vec3(x, y, z));
            mesh->normals.push_back(Vec3(-fx / l, -fy / l, 1.0 / l));
            if (colored) {
                bool red = std::sin(1.7 * x + 0.4 * y) > 0.0;
                bool blue = std::cos(1.3 * y - 0.5 * x) > 0.2;
                mesh->colors.push_back(Color(red ? 0.9f : 0.1f, 0.5f, blue ? 0.8f : 0.2f));
            }
        }
    add_grid_faces(mesh, n, n);
    return mesh;
}

// A coloured bumpy patch of n x n vertices without normals (a load makes
// them), for tests that need a mesh too large to load in little memory.
inline bool write_large_patch(const std::string &path, int n = 1000)
{
    std::unique_ptr<TriMesh> mesh(bumpy_patch(n, 2.0f, true));
    mesh->normals.clear();
    return mesh->write(path.c_str());
}

// Rigid motion: rotation by deg degrees about axis (through the origin),
// then translation by t.
inline Xform rigid(double deg, const Vec3 &axis, const Vec3 &t)
{
    return Xform::translation(t) * Xform::rotation(deg * M_PI / 180.0, axis);
}

// Rotation by deg degrees about axis through center, then a shift.
inline Xform motion_about(const Vec3 &center, double deg, const Vec3 &axis, const Vec3 &shift)
{
    return Xform::translation(shift) * Xform::translation(center) *
           Xform::rotation(deg * M_PI / 180.0, axis) * Xform::translation(-center);
}

// Rotation angle of xf's linear part, in degrees.
inline double angle_degrees(const Xform &xf)
{
    double a = xf[6] - xf[9], b = xf[8] - xf[2], c = xf[1] - xf[4];
    return std::atan2(0.5 * std::sqrt(a * a + b * b + c * c),
                      0.5 * (xf[0] + xf[5] + xf[10] - 1.0)) *
           180.0 / M_PI;
}

// The part of a mesh with lo <= x <= hi, with its normals and colours.
inline TriMesh *slab(const TriMesh &m, float lo, float hi)
{
    TriMesh *part = new TriMesh;
    std::vector<int> index(m.vertices.size(), -1);
    for (size_t i = 0; i < m.vertices.size(); i++) {
        float x = m.vertices[i][0];
        if (x < lo || x > hi)
            continue;
        index[i] = int(part->vertices.size());
        part->vertices.push_back(m.vertices[i]);
        part->normals.push_back(m.normals[i]);
        if (!m.colors.empty())
            part->colors.push_back(m.colors[i]);
    }
    for (const TriMesh::Face &f : m.faces)
        if (index[f[0]] >= 0 && index[f[1]] >= 0 && index[f[2]] >= 0)
            part->faces.push_back(TriMesh::Face(index[f[0]], index[f[1]], index[f[2]]));
    return part;
}

// Largest element-wise difference between two transforms.
inline double max_difference(const Xform &a, const Xform &b)
{
    double d = 0.0;
    for (int i = 0; i < 16; i++)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Swallows the mesh library's progress messages for the life of a test.
struct QuietMesh {
    QuietMesh()
    {
        TriMesh::set_dprintf_hook([](const char *) {});
    }
    ~QuietMesh() { TriMesh::set_dprintf_hook(nullptr); }
};

} // namespace align_test
