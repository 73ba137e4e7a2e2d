// Range-grid triangulation: cell splits, cleaning of bad cells, slivers and
// the message sequence.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mesh/trimesh.h"
#include "support/test_support.h"

using vexlor_test::face_lists;
using vexlor_test::IntLists;
using vexlor_test::line_vertices;
using vexlor_test::MessageLog;
typedef TriMesh::Face F;
typedef std::vector<std::string> Lines;

namespace {

TriMesh grid_mesh(std::vector<Vec3> verts, std::vector<int> grid, int w, int h)
{
    TriMesh m;
    m.vertices = std::move(verts);
    m.grid = std::move(grid);
    m.grid_width = w;
    m.grid_height = h;
    return m;
}

// One 2 x 2 grid: cell values {2, 0, 3, 1} are ll, lr, ul, ur of a unit
// square, so faces name the grid's values, not its positions.
TEST(TriangulateGrid, OneCellSplitsAndItsMessages)
{
    const Vec3 ll(1, 1, 1), lr(2, 1, 1), ul(1, 2, 1), ur(2, 2, 1);
    struct Case {
        const char *name;
        std::vector<int> grid;
        Vec3 ur_at;
        IntLists faces;
    };
    const Case cases[] = {
        {"equal diagonals split from ul to lr", {2, 0, 3, 1}, ur, {{2, 0, 3}, {0, 1, 3}}},
        {"shorter ll-ur diagonal", {2, 0, 3, 1}, Vec3(1.5f, 1.5f, 1), {{2, 0, 1}, {2, 1, 3}}},
        {"missing ll", {-1, 0, 3, 1}, ur, {{0, 1, 3}}},
        {"missing lr", {2, -1, 3, 1}, ur, {{2, 1, 3}}},
        {"missing ul", {2, 0, -1, 1}, ur, {{2, 0, 1}}},
        {"missing ur", {2, 0, 3, -1}, ur, {{2, 0, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m = grid_mesh({lr, c.ur_at, ll, ul}, c.grid, 2, 2);
        m.need_faces();
        EXPECT_EQ(face_lists(m.faces), c.faces);
        EXPECT_TRUE(m.grid.empty());
        EXPECT_EQ(m.grid_width, -1);
        EXPECT_EQ(m.grid_height, -1);
        EXPECT_EQ(log.take(),
                  (Lines{"Triangulating... ", std::to_string(c.faces.size()) + " faces.\n  ",
                         "Removing faces... ", "None removed.\n", "  "}));
    }
}

// Grids that yield no face keep their (cleaned) cells and print no removal.
TEST(TriangulateGrid, GridsWithoutFacesStayCleaned)
{
    std::vector<Vec3> verts = line_vertices(4);
    std::vector<Vec3> with_zeros = verts;
    with_zeros[1] = Vec3(0.0f, 0.0f, 0.0f);
    with_zeros[2] = Vec3(-0.0f, 0.0f, -0.0f);
    struct Case {
        const char *name;
        std::vector<Vec3> verts;
        std::vector<int> grid, cleaned;
        int w, h;
    };
    const Case cases[] = {
        {"negative and too large cells", verts, {0, -5, 7, 3}, {0, -1, -1, 3}, 2, 2},
        {"samples at the origin", with_zeros, {1, 2, 0, 3}, {-1, -1, 0, 3}, 2, 2},
        {"one column", verts, {0, 1, 2, 3}, {0, 1, 2, 3}, 1, 4},
        {"one row", verts, {0, 1, 2, 3}, {0, 1, 2, 3}, 4, 1},
        // Sizes that do not match the cells: nothing is read or changed.
        {"sizes do not match the cells", verts, {0, 1, 2, -7}, {0, 1, 2, -7}, 3, 2},
        {"no sizes", verts, {0, 1, 2, 3}, {0, 1, 2, 3}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m = grid_mesh(c.verts, c.grid, c.w, c.h);
        m.need_faces();
        EXPECT_TRUE(m.faces.empty());
        EXPECT_EQ(m.grid, c.cleaned);
        EXPECT_EQ(m.grid_width, c.w);
        EXPECT_EQ(log.take(), (Lines{"Triangulating... ", "0 faces.\n  ", "  "}));
    }
}

// A 12 x 2 scan whose last top sample jumps far back in depth: the long thin
// triangle over the jump goes, the one beside it stays.
TEST(TriangulateGrid, RemovesTheSliverOverADepthJump)
{
    std::vector<Vec3> verts;
    std::vector<int> grid;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 12; x++) {
            grid.push_back(int(verts.size()));
            verts.push_back(Vec3(x + 1, y + 1, (y == 1 && x == 11) ? 50 : 1));
        }
    MessageLog log;
    TriMesh m = grid_mesh(verts, grid, 12, 2);
    m.need_faces();
    EXPECT_EQ(log.take(), (Lines{"Triangulating... ", "22 faces.\n  ", "Removing faces... ",
                                 "1 faces removed... Done.\n", "  "}));
    ASSERT_EQ(m.faces.size(), 21u);
    EXPECT_EQ(face_lists({m.faces.back()}), (IntLists{{10, 11, 22}}));
    EXPECT_TRUE(m.grid.empty());
}

TEST(TriangulateGrid, AppendsToExistingFaces)
{
    TriMesh::set_verbosity(0);
    TriMesh m = grid_mesh({Vec3(1, 1, 1), Vec3(2, 1, 1), Vec3(1, 2, 1), Vec3(2, 2, 1)},
                          {0, 1, 2, 3}, 2, 2);
    m.faces = {F(3, 1, 0)};
    m.triangulate_grid();
    EXPECT_EQ(face_lists(m.faces), (IntLists{{3, 1, 0}, {0, 1, 2}, {1, 3, 2}}));
    EXPECT_TRUE(m.grid.empty());
    TriMesh::set_verbosity(1);
}

// A real range scan: the reader triangulates its 512 x 400 grid of 40256
// samples into 79312 triangles, then drops the slivers.
TEST(TriangulateGrid, RealRangeScan)
{
    VEXLOR_SHARED_OR_SKIP(path, "meshes/ply/stanford_bun000.ply");
    MessageLog log;
    std::unique_ptr<TriMesh> m(TriMesh::read(path.c_str()));
    ASSERT_TRUE(m);
    const Lines messages = log.take();
    auto at = std::find(messages.begin(), messages.end(), "Triangulating... ");
    ASSERT_TRUE(messages.end() - at >= 5);
    EXPECT_EQ(at[1], "79312 faces.\n  ");
    EXPECT_EQ(at[2], "Removing faces... ");
    int removed = 0;
    ASSERT_EQ(std::sscanf(at[3].c_str(), "%d faces removed... Done.\n", &removed), 1);
    EXPECT_GT(removed, 0);
    EXPECT_EQ(at[4], "  ");
    EXPECT_EQ(m->faces.size(), size_t(79312 - removed));
    EXPECT_EQ(m->vertices.size(), 40256u);
    EXPECT_TRUE(m->grid.empty());
    EXPECT_EQ(m->grid_width, -1);
}

} // namespace
