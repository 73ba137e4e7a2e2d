#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "align/experiment.h"
#include "align/occupancy_grid.h"
#include "align_fixtures.h"

TEST(OccupancyGrid, BoxSurfaceIsOutsideButOccupiesItsCell)
{
    std::vector<Vec3> pts = {Vec3(0, 0, 0), Vec3(4, 2, 1), Vec3(1, 1, 0.5f)};
    OccupancyGrid grid(pts);
    EXPECT_EQ(grid.scale, 4.0f); // 16 / largest extent
    EXPECT_FALSE(grid.inside(pts[0]));
    EXPECT_FALSE(grid.overlaps(pts[1]));
    EXPECT_TRUE(grid.overlaps(pts[2]));
    EXPECT_EQ(grid.cells[grid.cell_index(pts[0])], 1);
    // The maximum of the largest axis lands in cell 15 on that axis.
    EXPECT_EQ(grid.cell_index(pts[1]), (15 * 16 + 8) * 16 + 4);
    // Beside an occupied cell, still inside the box: empty.
    EXPECT_FALSE(grid.overlaps(Vec3(3.1f, 0.2f, 0.9f)));
}

TEST(OccupancyGrid, ThinSlabFillsOneLayer)
{
    std::vector<Vec3> pts;
    // Points 0.5 apart over an extent of 10 give a scale of 1.6, so neighbours are 0.8 of a cell
    // apart and no cell in x or y is skipped.
    for (int i = 0; i <= 20; i++)
        for (int j = 0; j <= 20; j++)
            pts.push_back(Vec3(i * 0.5f, j * 0.5f, 0.001f * float((i + j) % 3)));
    OccupancyGrid grid(pts);
    int occupied = 0;
    for (int c = 0; c < 4096; c++)
        if (grid.cells[c]) {
            occupied++;
            // The z cell is the lowest base-16 digit of the index; z reaches only 0.002 * 1.6 =
            // 0.0032 cells, so it stays 0.
            EXPECT_EQ(c % 16, 0) << "cell " << c;
        }
    EXPECT_EQ(occupied, 256);
}

TEST(OccupancyGrid, DegeneratePointsStayInsideTheTable)
{
    struct Case {
        const char *name;
        std::vector<Vec3> pts;
    } cases[] = {
        {"all coincide", std::vector<Vec3>(5, Vec3(1, 2, 3))},
        {"one NaN point", {Vec3(0, 0, 0), Vec3(NAN, NAN, NAN), Vec3(1, 1, 1)}},
        {"huge extent", {Vec3(-3e38f, 0, 0), Vec3(3e38f, 1, 1)}},
        {"none", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OccupancyGrid grid(c.pts);
        EXPECT_TRUE(std::isfinite(grid.scale));
        for (const Vec3 &p : c.pts) {
            int idx = grid.cell_index(p);
            EXPECT_GE(idx, 0);
            EXPECT_LT(idx, 4096);
        }
        // NaN and values below the box go to cell 0, values above it to cell 15: (0 * 16 + 0) * 16
        // + 15 = 15. With a scale of 0 every coordinate falls in cell 0.
        EXPECT_EQ(grid.cell_index(Vec3(NAN, -1e30f, 1e30f)), grid.scale > 0.0f ? 15 : 0);
    }
    OccupancyGrid point(std::vector<Vec3>(3, Vec3(1, 2, 3)));
    EXPECT_EQ(point.scale, 0.0f);
    EXPECT_FALSE(point.overlaps(Vec3(1, 2, 3)));
}

// Points with a NaN coordinate (missing samples), at vertex 0 or anywhere
// else, leave box, scale and cells exactly as the other points make them.
// Their finite coordinates lie within the others' range, so the set without
// them is the one to compare with.
TEST(OccupancyGrid, NaNPointsLeaveTheGridAsWithoutThem)
{
    const std::unique_ptr<TriMesh> patch(align_test::bumpy_patch(15, 3.0f));
    const std::vector<Vec3> &pts = patch->vertices;
    struct Case {
        const char *name;
        std::vector<size_t> at;
        int axis; // the NaN coordinate, or -1 for all three
    } cases[] = {
        {"x at vertex 0", {0}, 0},
        {"all three at vertex 0", {0}, -1},
        {"y at vertex 0", {0}, 1},
        {"x in the middle", {112}, 0},
        {"z at the last vertex", {224}, 2},
        {"vertex 0 and every 17th", {0, 17, 34, 51, 68, 85, 102, 119, 136}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> with = pts, without;
        for (size_t i : c.at)
            for (int a = 0; a < 3; a++)
                if (c.axis < 0 || a == c.axis)
                    with[i][a] = NAN;
        for (size_t i = 0; i < pts.size(); i++)
            if (std::find(c.at.begin(), c.at.end(), i) == c.at.end())
                without.push_back(pts[i]);
        const OccupancyGrid got(with), want(without);
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(got.box[k], want.box[k]) << "box " << k;
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(std::memcmp(got.cells, want.cells, sizeof got.cells), 0);
        // The other points overlap as they do without the missing ones.
        for (const Vec3 &p : without)
            EXPECT_EQ(got.overlaps(p), want.overlaps(p));
        for (size_t i : c.at)
            EXPECT_FALSE(got.overlaps(with[i]));
    }
}

namespace {

// A point lattice filling the box [0, 4] x [0, 4] x [0, 1]: every cell of
// its grid inside the box is occupied.
TriMesh *lattice()
{
    TriMesh *mesh = new TriMesh;
    for (int iz = 0; iz < 5; iz++)
        for (int iy = 0; iy <= 20; iy++)
            for (int ix = 0; ix <= 20; ix++) {
                // Steps of 0.2 are 0.8 of a cell at scale 4, and z steps of 0.25 are exactly one
                // cell, so no gaps arise.
                mesh->vertices.push_back(Vec3(ix * 0.2f, iy * 0.2f, iz * 0.25f));
                mesh->normals.push_back(Vec3(0, 0, 1));
            }
    return mesh;
}

} // namespace

TEST(ComputeOverlaps, MarksVerticesStrictlyInsideTheOtherMesh)
{
    Experiment exp;
    exp.view1->mesh = lattice();
    exp.view2->mesh = lattice();
    // Mesh 2 moved by half its width along x.
    exp.view2->xf = Xform::translation(2.0, 0.0, 0.0);
    exp.match_distance = 0.0f;
    exp.compute_overlaps();
    // The smaller cell edge: 4 / 16.
    EXPECT_FLOAT_EQ(exp.match_distance, 0.25f);
    const std::vector<Vec3> &v = exp.view1->mesh->vertices;
    ASSERT_EQ(exp.view1->overlap.size(), v.size());
    ASSERT_EQ(exp.view2->overlap.size(), v.size());
    int inside = 0;
    for (size_t i = 0; i < v.size(); i++) {
        int ix = int(i % 21), iy = int(i / 21 % 21), iz = int(i / 441);
        if (ix == 10)
            continue; // lands on the other box's face
        SCOPED_TRACE(testing::Message() << ix << ", " << iy << ", " << iz);
        bool across = iy > 0 && iy < 20 && iz > 0 && iz < 4;
        EXPECT_EQ(exp.view1->overlap[i], across && ix > 10 ? 1.0f : 0.0f);
        EXPECT_EQ(exp.view2->overlap[i], across && ix < 10 ? 1.0f : 0.0f);
        inside += exp.view1->overlap[i] == 1.0f;
    }
    EXPECT_EQ(inside, 10 * 19 * 3);

    // Meshes without extent keep the match distance as it is.
    Experiment flat;
    for (MeshView *view : {flat.view1, flat.view2}) {
        view->mesh = new TriMesh;
        view->mesh->vertices.assign(4, Vec3(1, 1, 1));
        view->mesh->normals.assign(4, Vec3(0, 0, 1));
    }
    flat.match_distance = 0.0f;
    flat.compute_overlaps();
    EXPECT_EQ(flat.match_distance, 0.0f);
    EXPECT_EQ(flat.view1->overlap, std::vector<float>(4, 0.0f));
}

// A vertex with a NaN coordinate, in either mesh, vertex 0 or another, is
// marked 0 and leaves every other mark, and the match distance, as they are
// with that vertex deleted.
TEST(ComputeOverlaps, NaNVertexIsOutAndLeavesTheOtherMarks)
{
    struct Case {
        const char *name;
        size_t at1, at2; // the NaN vertex of each mesh; npos for none
        int axis;        // the NaN coordinate, or -1 for all three
    } cases[] = {
        {"x at vertex 0 of mesh 2", std::string::npos, 0, 0},
        {"x at vertex 0 of mesh 1", 0, std::string::npos, 0},
        {"all three at vertex 0 of both", 0, 0, -1},
        {"z inside both", 1000, 1500, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Experiment with, without;
        for (Experiment *exp : {&with, &without}) {
            exp->view1->mesh = lattice();
            exp->view2->mesh = lattice();
            exp->view2->xf = Xform::translation(2.0, 0.0, 0.0);
            exp->match_distance = 0.0f;
        }
        const size_t at[2] = {c.at1, c.at2};
        MeshView *const views[2] = {with.view1, with.view2};
        MeshView *const gone[2] = {without.view1, without.view2};
        for (int m = 0; m < 2; m++) {
            if (at[m] == std::string::npos)
                continue;
            for (int a = 0; a < 3; a++)
                if (c.axis < 0 || a == c.axis)
                    views[m]->mesh->vertices[at[m]][a] = NAN;
            TriMesh *g = gone[m]->mesh;
            g->vertices.erase(g->vertices.begin() + ptrdiff_t(at[m]));
            g->normals.erase(g->normals.begin() + ptrdiff_t(at[m]));
        }
        with.compute_overlaps();
        without.compute_overlaps();
        EXPECT_EQ(with.match_distance, without.match_distance);
        for (int m = 0; m < 2; m++) {
            SCOPED_TRACE(m == 0 ? "mesh 1" : "mesh 2");
            std::vector<float> marks = views[m]->overlap;
            ASSERT_EQ(marks.size(), views[m]->mesh->vertices.size());
            if (at[m] != std::string::npos) {
                EXPECT_EQ(marks[at[m]], 0.0f);
                marks.erase(marks.begin() + ptrdiff_t(at[m]));
            }
            EXPECT_EQ(marks, gone[m]->overlap);
        }
    }
}
