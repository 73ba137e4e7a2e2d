// The filter objects linked with the mesh library: umbrella steps on closed
// and open meshes, Taubin passes, face flipping, and both filters on real
// scans.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/corvane.h"
#include "filters/druzet.h"
#include "mesh/trimesh.h"
#include "support/message_log.h"
#include "support/test_support.h"
#include "tests/mesh/fixtures.h"

namespace {

using Face = TriMesh::Face;
using vexlor_test::face_lists;
using vexlor_test::make_mesh;
using vexlor_test::MessageLog;

// A closed octahedron (every vertex has four neighbours), stretched so
// that no vertex sits at its neighbours' mean.
TriMesh octahedron()
{
    // Each edge is run in opposite directions by its two faces, as 0-2 in (0, 2, 4) and (2, 0, 5),
    // so the winding is consistent. The coordinates are exact in binary, which the exact
    // comparisons below build on.
    return make_mesh({Vec3(1.5f, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1.25f, 0),
                      Vec3(0, 0, 1), Vec3(0.25f, 0, -1)},
                     {Face(0, 2, 4), Face(2, 1, 4), Face(1, 3, 4), Face(3, 0, 4), Face(2, 0, 5),
                      Face(1, 2, 5), Face(3, 1, 5), Face(0, 3, 5)});
}

// An n x n vertex grid with a bumpy height, two triangles per cell: its
// border vertices are boundary vertices.
TriMesh bumpy_grid(int n)
{
    TriMesh m;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            m.vertices.push_back(Vec3(float(i), float(j), float((i * 7 + j * 3) % 5) * 0.1f));
    // Stops one short of the last row and column, since a cell reaches to a + n + 1. With n = 5,
    // the cell i = 1, j = 2 has a = 11 and gives (11, 12, 17) and (11, 17, 16), which share the
    // diagonal 11-17.
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int a = j * n + i;
            m.faces.push_back(Face(a, a + 1, a + n + 1));
            m.faces.push_back(Face(a, a + n + 1, a + n));
        }
    return m;
}

// One umbrella step computed here, as the filter must compute it.
std::vector<Vec3> expected_step(TriMesh m, float factor)
{
    // The mesh came by value, so these tables are built on the copy and the caller's mesh stays
    // without them.
    m.need_neighbors();
    m.need_adjacentfaces();
    // Starting from a copy leaves skipped vertices where they were. Sums are read from m.vertices
    // and never from out, so the result does not depend on the order in which vertices are
    // visited.
    std::vector<Vec3> out = m.vertices;
    for (size_t i = 0; i < m.vertices.size(); i++) {
        const std::vector<int> &n = m.neighbors[i];
        if (n.empty() || m.is_boundary_vertex(int(i)))
            continue;
        Vec3 s;
        for (int j : n)
            s += m.vertices[j];
        // The callers compare bit for bit, so the form of this arithmetic matters: dividing by the
        // count instead of multiplying by its reciprocal can round differently.
        const float inv = 1.0f / float(n.size());
        for (int k = 0; k < 3; k++)
            out[i][k] = m.vertices[i][k] + factor * (s[k] * inv - m.vertices[i][k]);
    }
    return out;
}

void expect_same_points(const std::vector<Vec3> &a, const std::vector<Vec3> &b)
{
    // Keeps the indexing below within b. A failed ASSERT leaves only this helper; the calling test
    // runs on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(a[i][k], b[i][k]) << "vertex " << i << " axis " << k;
}

class Filters : public vexlor_test::QuietTest<> {};

TEST_F(Filters, UmbrellaMovesInteriorVerticesOnly)
{
    struct Case {
        const char *name;
        TriMesh mesh;
        float factor;
    } cases[] = {
        {"closed", octahedron(), 0.5f},
        {"closed, inflating", octahedron(), -0.331f},
        {"open", bumpy_grid(5), 0.33f},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies must be taken before the filter runs, because it moves the vertices in
        // place.
        const std::vector<Vec3> before = c.mesh.vertices;
        const std::vector<Vec3> want = expected_step(c.mesh, c.factor);
        // Set by hand without computing a sphere, so that the flag found false afterwards must
        // have been cleared by the filter.
        c.mesh.bounding_sphere.valid = true;
        umbrella(&c.mesh, c.factor);
        expect_same_points(c.mesh.vertices, want);
        EXPECT_FALSE(c.mesh.bounding_sphere.valid);
        size_t moved = 0, boundary_moved = 0;
        for (size_t i = 0; i < before.size(); i++) {
            bool same = c.mesh.vertices[i][0] == before[i][0] &&
                        c.mesh.vertices[i][1] == before[i][1] &&
                        c.mesh.vertices[i][2] == before[i][2];
            moved += !same;
            boundary_moved += !same && c.mesh.is_boundary_vertex(int(i));
        }
        // Without this check a filter that moves nothing would satisfy the boundary check below.
        // That one has force only for the open grid, where 16 of the 25 vertices lie on the
        // border.
        EXPECT_GT(moved, 0u);
        EXPECT_EQ(boundary_moved, 0u);
    }
    // The octahedron's vertex 0: neighbours 2, 4, 3, 5 average to
    // (0.0625, -0.0625, 0); halfway there from (1.5, 0, 0).
    TriMesh m = octahedron();
    // Worked out by hand, so a mistake shared by the filter and expected_step would still show:
    // 1.5 + 0.5 * (0.0625 - 1.5) = 0.78125. These values are exact in binary, hence the plain
    // equality.
    umbrella(&m, 0.5f);
    EXPECT_EQ(m.vertices[0][0], 0.78125f);
    EXPECT_EQ(m.vertices[0][1], -0.03125f);
    EXPECT_EQ(m.vertices[0][2], 0.0f);
}

TEST_F(Filters, UmbrellaLeavesWhatHasNothingToMoveTo)
{
    // Factor 0.
    TriMesh m = octahedron();
    m.bounding_sphere.valid = true;
    umbrella(&m, 0.0f);
    expect_same_points(m.vertices, octahedron().vertices);
    EXPECT_FALSE(m.bounding_sphere.valid);

    // Every neighbour at the vertex's own position.
    TriMesh same = octahedron();
    for (Vec3 &v : same.vertices)
        v = Vec3(1.0f, 2.0f, 4.0f);
    // With four neighbours each sum is exact, as 4 * 0.25 = 1 on the first axis, so the offset is
    // exactly zero and no rounding can move a vertex.
    umbrella(&same, 0.33f);
    for (const Vec3 &v : same.vertices)
        EXPECT_TRUE(v[0] == 1.0f && v[1] == 2.0f && v[2] == 4.0f);

    // A point cloud: no tables, nothing moves, the sphere still goes stale.
    TriMesh cloud;
    cloud.vertices = vexlor_test::line_vertices(5);
    cloud.bounding_sphere.valid = true;
    umbrella(&cloud, 0.33f);
    corvane(&cloud, 2);
    expect_same_points(cloud.vertices, vexlor_test::line_vertices(5));
    EXPECT_FALSE(cloud.bounding_sphere.valid);
    EXPECT_TRUE(cloud.neighbors.empty());
}

TEST_F(Filters, CorvanePassIsExactlyTwoSteps)
{
    // Zero passes still have to print both messages and mark the sphere stale.
    for (int passes : {0, 1, 3}) {
        SCOPED_TRACE(passes);
        TriMesh ref = bumpy_grid(6);
        for (int p = 0; p < passes; p++) {
            // The reference follows the same order as a pass, first towards the neighbours' mean,
            // then away from it by a slightly larger factor. Swapped steps could round differently
            // and fail the exact comparison.
            umbrella(&ref, 0.33f);
            umbrella(&ref, -0.331f);
        }
        TriMesh m = bumpy_grid(6);
        m.bounding_sphere.valid = true;
        std::vector<std::string> msgs;
        {
            MessageLog log;
            corvane(&m, passes);
            msgs = log.take();
        }
        TriMesh::set_verbosity(0); // the log turned it on
        // With fewer than two messages, size() - 2 would wrap around and index far outside the
        // vector. Only the last two are compared, so messages before them are allowed.
        ASSERT_GE(msgs.size(), 2u);
        EXPECT_EQ(msgs[msgs.size() - 2], "Smoothing mesh... ");
        EXPECT_EQ(msgs.back(), "Done.\n");
        expect_same_points(m.vertices, ref.vertices);
        EXPECT_FALSE(m.bounding_sphere.valid);
    }
    TriMesh m = bumpy_grid(4);
    // A negative count behaves as no passes at all.
    corvane(&m, -2);
    expect_same_points(m.vertices, bumpy_grid(4).vertices);
}

TEST_F(Filters, DruzetFlipsFacesAndKeepsPerCornerTablesTrue)
{
    TriMesh m = octahedron();
    // All tables are built before the log opens, so that the filter has to deal with existing ones
    // and the log can be compared whole.
    m.need_across_edge();
    m.need_strips();
    m.need_point_areas();
    const std::vector<Face> faces = m.faces;
    const std::vector<Face> across = m.across_edge;
    const std::vector<Vec3> corner_areas = m.corner_areas;

    {
        MessageLog log;
        druzet(&m);
        EXPECT_EQ(log.take(), (std::vector<std::string>{"Flipping faces... ", "Done.\n"}));
    }
    TriMesh::set_verbosity(0); // the log turned it on
    EXPECT_TRUE(m.strips.empty());
    // Flipping swaps corners 0 and 2 and keeps corner 1, so (0, 2, 4) becomes (4, 2, 0). Tables
    // with one entry per corner must be swapped the same way.
    for (size_t i = 0; i < faces.size(); i++)
        EXPECT_EQ(face_lists({m.faces[i]}),
                  face_lists({Face(faces[i][2], faces[i][1], faces[i][0])}));
    // The map and the corner shares are what a fresh computation over the
    // flipped faces gives.
    TriMesh fresh = make_mesh(m.vertices, m.faces);
    fresh.need_across_edge();
    fresh.need_point_areas();
    EXPECT_EQ(face_lists(m.across_edge), face_lists(fresh.across_edge));
    ASSERT_EQ(m.corner_areas.size(), fresh.corner_areas.size());
    // A tolerance, because computing the areas with the corners in another order may round
    // differently.
    for (size_t i = 0; i < faces.size(); i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(m.corner_areas[i][j], fresh.corner_areas[i][j], 1e-6f)
                << "face " << i << " corner " << j;

    // A second flip undoes the first. Swapping entries twice restores the same bits, so the areas
    // are compared exactly here.
    druzet(&m);
    EXPECT_EQ(face_lists(m.faces), face_lists(faces));
    EXPECT_EQ(face_lists(m.across_edge), face_lists(across));
    for (size_t i = 0; i < faces.size(); i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m.corner_areas[i][j], corner_areas[i][j]);
    EXPECT_TRUE(m.strips.empty());
}

TEST_F(Filters, DruzetOnStripsOnlyMeshBuildsFacesFirst)
{
    TriMesh m;
    // A zigzag of two rows: even indices have y = 0, odd ones y = 1, and x grows by one every two
    // vertices.
    for (int i = 0; i < 6; i++)
        m.vertices.push_back(Vec3(float(i / 2), float(i % 2), 1.0f));
    // The leading 6 is the strip's length, and six vertices make four triangles. Every second one
    // has its first two corners swapped to keep the winding: 1, 2, 3 is read as (2, 1, 3), which
    // flips to (3, 1, 2).
    m.strips = {6, 0, 1, 2, 3, 4, 5};
    druzet(&m);
    EXPECT_TRUE(m.strips.empty());
    EXPECT_EQ(face_lists(m.faces),
              (vexlor_test::IntLists{{2, 1, 0}, {3, 1, 2}, {4, 3, 2}, {5, 3, 4}}));
}

// Mean magnitude of the mean curvature, recomputed from scratch.
float mean_abs_curvature(TriMesh m)
{
    // Tables copied along with the mesh may describe earlier vertex positions; emptied, they have
    // to be computed anew.
    m.normals.clear();
    m.point_areas.clear();
    m.corner_areas.clear();
    m.principal_curv1.clear();
    m.principal_curv2.clear();
    m.principal_dir1.clear();
    m.principal_dir2.clear();
    m.need_curvatures();
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < m.vertices.size(); i++) {
        float h = 0.5f * (m.principal_curv1[i] + m.principal_curv2[i]);
        // A single infinite or NaN value would spoil the whole sum, and boundary vertices are left
        // out of the mean.
        if (std::isfinite(h) && !m.is_boundary_vertex(int(i))) {
            sum += std::fabs(h);
            n++;
        }
    }
    // Gives 0 when no vertex counted. The smoothing test then fails, since its strict comparison
    // with 0.95 * 0 cannot hold.
    return n ? float(sum / double(n)) : 0.0f;
}

TEST_F(Filters, TaubinSmoothingOfARealScanKeepsItsSize)
{
    VEXLOR_SHARED_OR_SKIP(path, "meshes/ply/stanford_bun000.ply"); // a raw range scan
    TriMesh *m = TriMesh::read(path.c_str());
    ASSERT_NE(m, nullptr);
    m->need_bounding_box();
    // A copy, since the mesh's own box is computed again after smoothing.
    const TriMesh::BoundingBox box = m->bounding_box;
    const float diag = length(box.size());
    const float before = mean_abs_curvature(*m);

    corvane(m, 10);
    // Cleared so that the box is computed from the moved vertices; a box still marked valid would
    // be compared with itself.
    m->bounding_box.valid = false;
    m->need_bounding_box();
    const float after = mean_abs_curvature(*m);
    EXPECT_LT(after, 0.95f * before) << "before " << before << " after " << after;
    for (int k = 0; k < 3; k++) {
        // Each side of the box may shift by at most one percent of the diagonal, so plain
        // shrinking cannot pass as smoothing.
        EXPECT_LT(std::fabs(m->bounding_box.min[k] - box.min[k]), 0.01f * diag);
        EXPECT_LT(std::fabs(m->bounding_box.max[k] - box.max[k]), 0.01f * diag);
    }

    const std::vector<Face> faces = m->faces;
    druzet(m);
    druzet(m);
    EXPECT_EQ(face_lists(m->faces), face_lists(faces));
    // The test owns the mesh that read returned. The checks after the null test are all EXPECTs,
    // so a failing one does not skip this.
    delete m;
}

} // namespace
