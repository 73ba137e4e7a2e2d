// Renumbering and dropping vertices: the table rules, what each member of
// the mesh does (carried, renumbered, rebuilt, recomputed), strips-only and
// grid meshes, reordering by first use, and a real mesh whose triangles
// must survive a reordering unchanged.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/trimesh.h"
#include "support/test_support.h"
#include "tests/mesh/fixtures.h"

namespace {

using vexlor_test::face_lists;
using vexlor_test::IntLists;
using vexlor_test::make_mesh;
using vexlor_test::MessageLog;
using Face = TriMesh::Face;

std::vector<std::string> g_errors;
void record_error(const char *msg) { g_errors.push_back(msg); }

class Remove : public vexlor_test::QuietTest<> {
protected:
    void SetUp() override
    {
        QuietTest::SetUp();
        g_errors.clear();
        TriMesh::set_error_hook(record_error);
    }
    void TearDown() override
    {
        TriMesh::set_error_hook(nullptr);
        QuietTest::TearDown();
    }
};

// The square (0, 1, 2), (0, 2, 3) with a colour, normal and curvature per
// vertex that tell the vertices apart.
TriMesh square()
{
    TriMesh m = make_mesh({Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(1, 1, 1), Vec3(0, 1, 1)},
                          {Face(0, 1, 2), Face(0, 2, 3)});
    for (int i = 0; i < 4; i++) {
        m.colors.push_back(Color(0.1f * i, 0.0f, 0.0f));
        m.normals.push_back(Vec3(0.0f, 0.0f, float(i + 1)));
        m.principal_curv1.push_back(10.0f + i);
    }
    return m;
}

// Each triangle as its rotation that starts with its smallest index, sorted:
// the triangles a face list or strip set stands for, whatever their order.
IntLists triangle_set(const std::vector<Face> &faces)
{
    IntLists out;
    for (const Face &f : faces) {
        int r = f[0] <= f[1] && f[0] <= f[2] ? 0 : f[1] <= f[2] ? 1 : 2;
        out.push_back({f[r], f[(r + 1) % 3], f[(r + 2) % 3]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

IntLists strip_triangles(const TriMesh &m)
{
    TriMesh copy;
    copy.vertices = m.vertices;
    copy.strips = m.strips;
    const int verbosity = TriMesh::verbosity;
    TriMesh::set_verbosity(0);
    copy.need_faces();
    TriMesh::set_verbosity(verbosity);
    return triangle_set(copy.faces);
}

TEST_F(Remove, NoFlagSetChangesNothing)
{
    TriMesh m = square();
    MessageLog log;
    remove_vertices(&m, std::vector<bool>(4, false));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Removing vertices... ", "None removed.\n"}));
    EXPECT_EQ(face_lists(m.faces), face_lists(square().faces));
    EXPECT_EQ(m.vertices.size(), 4u);
}

TEST_F(Remove, DroppingACornerRemovesItsFacesAndCarriesEveryArray)
{
    TriMesh m = square();
    MessageLog log;
    remove_vertices(&m, {true, false, false, false});
    std::vector<std::string> msgs = log.take();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs.front(), "Removing vertices... ");
    EXPECT_EQ(msgs.back(), "1 vertices removed... Done.\n");
    EXPECT_TRUE(m.faces.empty());
    ASSERT_EQ(m.vertices.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.vertices[i][0], square().vertices[i + 1][0]);
        EXPECT_EQ(m.colors[i][0], 0.1f * (i + 1));
        EXPECT_EQ(m.normals[i][2], float(i + 2));
        EXPECT_EQ(m.principal_curv1[i], 11.0f + i); // carried, not recomputed
    }
}

TEST_F(Remove, RemapRenumbersFacesAndRecomputesPresentData)
{
    TriMesh m = square();
    m.need_neighbors();
    m.need_bounding_box();
    m.point_areas.assign(4, -1.0f); // present but wrong: must be recomputed
    m.bounding_box.max = Vec3(9, 9, 9);
    // Swap vertices 1 and 3.
    remap_verts(&m, {0, 3, 2, 1});
    EXPECT_EQ(face_lists(m.faces), (IntLists{{0, 3, 2}, {0, 2, 1}}));
    EXPECT_EQ(m.vertices[1][0], 0.0f);
    EXPECT_EQ(m.vertices[3][0], 1.0f);
    EXPECT_EQ(m.principal_curv1[1], 13.0f);
    ASSERT_EQ(m.point_areas.size(), 4u);
    for (float a : m.point_areas)
        EXPECT_GT(a, 0.0f);
    EXPECT_TRUE(m.bounding_box.valid);
    EXPECT_EQ(m.bounding_box.max[0], 1.0f);
    ASSERT_EQ(m.neighbors.size(), 4u);
    EXPECT_EQ(m.neighbors[0].size(), 3u);
    EXPECT_EQ(m.neighbors[1].size(), 2u);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(Remove, BadTablesLeaveTheMeshOrClearIt)
{
    struct Case {
        const char *name;
        std::vector<int> table;
        const char *error; // null: no error
        size_t vertices_after;
    } cases[] = {
        {"too short", {0, 1, 2}, "remap_verts called with wrong table size!\n", 4},
        {"too long", {0, 1, 2, 3, 4}, "remap_verts called with wrong table size!\n", 4},
        {"entry past the vertices",
         {0, 1, 2, 4},
         "remap_verts called with invalid table entry!\n",
         4},
        {"all dropped", {-1, -1, -1, -1}, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_errors.clear();
        TriMesh m = square();
        remap_verts(&m, c.table);
        EXPECT_EQ(m.vertices.size(), c.vertices_after);
        if (c.error) {
            EXPECT_EQ(g_errors, std::vector<std::string>{c.error});
            EXPECT_EQ(face_lists(m.faces), face_lists(square().faces));
            EXPECT_EQ(m.colors.size(), 4u);
        } else {
            EXPECT_TRUE(g_errors.empty());
            EXPECT_TRUE(m.faces.empty());
            EXPECT_TRUE(m.colors.empty());
        }
    }
}

// Two strips over a 2 x 4 vertex band: (0 1 2 3 4 5) and (4 5 6 7).
TriMesh band_of_strips()
{
    TriMesh m;
    for (int i = 0; i < 8; i++)
        m.vertices.push_back(Vec3(float(i / 2), float(i % 2), 1.0f));
    m.strips = {6, 0, 1, 2, 3, 4, 5, 4, 4, 5, 6, 7};
    return m;
}

TEST_F(Remove, StripsOnlyMeshStaysStripsOnly)
{
    TriMesh m = band_of_strips();
    TriMesh ref = m;
    ref.need_faces();
    remove_vertices(&m, {true, false, false, false, false, false, false, false});
    EXPECT_TRUE(m.faces.empty());
    EXPECT_TRUE(m.across_edge.empty());
    ASSERT_FALSE(m.strips.empty());
    // The triangles that do not use vertex 0, renumbered down by one.
    std::vector<Face> want;
    for (const Face &f : ref.faces)
        if (f[0] && f[1] && f[2])
            want.push_back(Face(f[0] - 1, f[1] - 1, f[2] - 1));
    EXPECT_EQ(strip_triangles(m), triangle_set(want));
    EXPECT_EQ(m.vertices.size(), 7u);
}

TEST_F(Remove, IdentityTableRenumbersStripsInPlace)
{
    TriMesh m = band_of_strips();
    const std::vector<int> strips = m.strips;
    remap_verts(&m, {0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(m.strips, strips);
    EXPECT_TRUE(m.faces.empty());
    // A permutation renumbers the strips in place, lengths untouched.
    remap_verts(&m, {7, 6, 5, 4, 3, 2, 1, 0});
    EXPECT_EQ(m.strips, (std::vector<int>{6, 7, 6, 5, 4, 3, 2, 4, 3, 2, 1, 0}));
    EXPECT_EQ(m.vertices[0][0], 3.0f);
}

// A 3 x 3 range grid over vertices 0..8, none at the origin.
TriMesh grid3()
{
    TriMesh m;
    for (int i = 0; i < 9; i++)
        m.vertices.push_back(Vec3(float(i % 3), float(i / 3), 1.0f));
    m.grid = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    m.grid_width = m.grid_height = 3;
    return m;
}

TEST_F(Remove, GridCellsAreRenumberedAndFacesRebuiltFromThem)
{
    std::vector<bool> centre(9, false);
    centre[4] = true;

    // Grid only: renumbered, the dropped cell (and a bad one) -1, no faces.
    TriMesh only = grid3();
    only.grid[8] = 42;
    remove_vertices(&only, centre);
    EXPECT_EQ(only.grid, (std::vector<int>{0, 1, 2, 3, -1, 4, 5, 6, -1}));
    EXPECT_TRUE(only.faces.empty());
    EXPECT_EQ(only.vertices.size(), 8u);

    // Grid and faces: the faces come again from the renumbered grid; each
    // cell keeps three samples, so one triangle each.
    TriMesh both = grid3();
    both.faces = {Face(0, 1, 4), Face(4, 5, 8)};
    remove_vertices(&both, centre);
    ASSERT_EQ(both.faces.size(), 4u);
    for (const Face &f : both.faces)
        for (int j = 0; j < 3; j++)
            EXPECT_TRUE(f[j] >= 0 && f[j] < 8);
}

TEST_F(Remove, ReorderFollowsFirstUseUnusedLast)
{
    struct Case {
        const char *name;
        TriMesh mesh;
        std::vector<int> order; // old index of each new vertex
    } cases[] = {
        {"faces",
         make_mesh(vexlor_test::line_vertices(5), {Face(2, 0, 1), Face(1, 3, 2)}),
         {2, 0, 1, 3, 4}},
        {"strips", band_of_strips(), {0, 1, 2, 3, 4, 5, 6, 7}},
        {"grid", grid3(), {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    cases[1].mesh.strips = {3, 5, 1, 4, 3, 0, 2, 6};
    cases[2].mesh.grid = {8, -1, 3, 3, 0, 5, 1, 2, 4};
    cases[2].order = {8, 3, 0, 5, 1, 2, 4, 6, 7};
    cases[1].order = {5, 1, 4, 0, 2, 6, 3, 7};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh before = c.mesh;
        reorder_vertices(&c.mesh);
        ASSERT_EQ(c.mesh.vertices.size(), c.order.size());
        for (size_t i = 0; i < c.order.size(); i++) {
            EXPECT_EQ(c.mesh.vertices[i][0], before.vertices[c.order[i]][0]) << i;
            EXPECT_EQ(c.mesh.vertices[i][1], before.vertices[c.order[i]][1]) << i;
        }
    }
    EXPECT_EQ(face_lists(cases[0].mesh.faces), (IntLists{{0, 1, 2}, {2, 3, 0}}));
    EXPECT_EQ(cases[1].mesh.strips, (std::vector<int>{3, 0, 1, 2, 3, 3, 4, 5}));
}

TEST_F(Remove, RemoveUnusedVertices)
{
    // A point cloud uses nothing: the mesh is cleared.
    TriMesh cloud;
    cloud.vertices = vexlor_test::line_vertices(4);
    cloud.colors.assign(4, Color(1.0f, 1.0f, 1.0f));
    remove_unused_vertices(&cloud);
    EXPECT_TRUE(cloud.vertices.empty());
    EXPECT_TRUE(cloud.colors.empty());

    // Faces: the unused vertex 1 goes.
    TriMesh m = make_mesh(vexlor_test::line_vertices(4), {Face(0, 2, 3)});
    remove_unused_vertices(&m);
    EXPECT_EQ(face_lists(m.faces), (IntLists{{0, 1, 2}}));
    EXPECT_EQ(m.vertices[1][0], 3.0f);

    // Strips only: the strips are rebuilt and no faces are left behind.
    TriMesh s = band_of_strips();
    s.vertices.push_back(Vec3(9, 9, 9));
    remove_unused_vertices(&s);
    EXPECT_EQ(s.vertices.size(), 8u);
    EXPECT_TRUE(s.faces.empty());
    EXPECT_EQ(strip_triangles(s), strip_triangles(band_of_strips()));

    // Grid only: its triangulation uses the grid up, so the faces are kept
    // rather than leave the mesh without triangles.
    TriMesh g = grid3();
    g.vertices.push_back(Vec3(9, 9, 9));
    remove_unused_vertices(&g);
    EXPECT_EQ(g.vertices.size(), 9u);
    EXPECT_EQ(g.faces.size(), 8u);
}

TEST_F(Remove, ShortFlagsAndMisfitArraysAreSafe)
{
    TriMesh m = square();
    m.confidences = {1.0f, 2.0f};       // does not fit the vertices
    remove_vertices(&m, {false, true}); // entries 2 and 3 missing: kept
    EXPECT_EQ(m.vertices.size(), 3u);
    EXPECT_TRUE(m.confidences.empty());
    EXPECT_EQ(m.colors.size(), 3u);
    EXPECT_EQ(face_lists(m.faces), (IntLists{{0, 1, 2}}));
}

TEST_F(Remove, ReorderingARealMeshKeepsEveryTriangle)
{
    VEXLOR_SHARED_OR_SKIP(path, "meshes/ply/opencv_bunny.ply");
    TriMesh *m = TriMesh::read(path.c_str());
    ASSERT_NE(m, nullptr);
    // Shuffle the vertices first so that reordering has work to do.
    const size_t nv = m->vertices.size();
    std::vector<int> perm(nv);
    for (size_t i = 0; i < nv; i++)
        perm[i] = int((i * 7919) % nv);
    ASSERT_EQ(std::gcd(size_t(7919), nv), 1u);
    remap_verts(m, perm);
    TriMesh before = *m;
    reorder_vertices(m);
    ASSERT_EQ(m->faces.size(), before.faces.size());
    ASSERT_EQ(m->vertices.size(), nv);
    int next = 0;
    for (size_t f = 0; f < m->faces.size(); f++)
        for (int j = 0; j < 3; j++) {
            const int v = m->faces[f][j];
            ASSERT_LE(v, next); // first use gives the next index
            next = std::max(next, v + 1);
            const Vec3 &a = m->vertices[v], &b = before.vertices[before.faces[f][j]];
            ASSERT_EQ(a[0], b[0]);
            ASSERT_EQ(a[1], b[1]);
            ASSERT_EQ(a[2], b[2]);
            ASSERT_EQ(m->confidences[v], before.confidences[before.faces[f][j]]);
        }
    delete m;
}

} // namespace
