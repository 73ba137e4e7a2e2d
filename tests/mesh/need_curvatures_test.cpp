// Point areas, principal curvatures and curvature derivatives, checked on
// small fixtures and against surfaces whose curvature is known.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mesh/trimesh.h"
#include "surfaces.h"

namespace {

using vexlor_test::make_mesh;
using vexlor_test::MessageLog;
typedef TriMesh::Face F;
typedef std::vector<std::string> Lines;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A vector counts as finite only when each component is. The Vec4 overload serves the four
// curvature derivatives stored per vertex.
bool finite(float x) { return std::isfinite(x); }
bool finite(const Vec3 &v) { return finite(v[0]) && finite(v[1]) && finite(v[2]); }
bool finite(const Vec4 &v) { return finite(v[0]) && finite(v[1]) && finite(v[2]) && finite(v[3]); }

// ---------------------------------------------------------------- areas

TEST(NeedPointAreas, CornerSharesOfOneTriangle)
{
    // h is the height of an equilateral triangle with side 1. Its area is h / 2, so each corner
    // gets h / 6.
    const float h = std::sqrt(3.0f) / 2.0f;
    struct Case {
        const char *name;
        std::vector<Vec3> verts;
        // Shares per corner, which add up to the face area. In the obtuse case, corner 0 owns the
        // right triangle cut off by the bisector of edge 0-2: 0.5 * 0.265625 * 0.25 = 0.033203125.
        // Corner 1 gets the same and corner 2 the remaining 0.18359375. In the scalene case a
        // corner gets the area times the other two weights over twice their total: 6 * (240 + 192)
        // / 1152 = 2.25.
        Vec3 shares;
    };
    const Case cases[] = {
        // Right angle at corner 0: the obtuse-or-right rule applies.
        {"right isosceles",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)},
         Vec3(0.25f, 0.125f, 0.125f)},
        {"equilateral",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.5f, h, 0)},
         Vec3(h / 6, h / 6, h / 6)},
        // Obtuse at corner 2 (area 0.25): it gets half, the others a quarter.
        // Obtuse at corner 2 (area 0.25).
        {"obtuse",
         {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(1, 0.25f, 0)},
         Vec3(0.033203125f, 0.033203125f, 0.18359375f)},
        // Weights ew = (144, 240, 192), area 6.
        {"acute scalene", {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(1, 3, 0)}, Vec3(2.25f, 1.75f, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m = make_mesh(c.verts, {F(0, 1, 2)});
        m.need_point_areas();
        // The log must exist before the call, and take both returns and clears what was collected.
        EXPECT_EQ(log.take(), (Lines{"Computing point areas... ", "Done.\n"}));
        ASSERT_EQ(m.corner_areas.size(), 1u);
        ASSERT_EQ(m.point_areas.size(), 3u);
        const Vec3 area_vec = cross(c.verts[1] - c.verts[0], c.verts[2] - c.verts[0]);
        const float area = 0.5f * length(area_vec);
        EXPECT_NEAR(m.corner_areas[0].sum(), area, 1e-6f);
        for (int j = 0; j < 3; j++) {
            // With a single face each vertex sums just one corner, so the totals are exactly
            // equal.
            EXPECT_EQ(m.point_areas[j], m.corner_areas[0][j]);
            EXPECT_NEAR(m.corner_areas[0][j], c.shares[j], 1e-6f) << j;
        }
    }
}

TEST(NeedPointAreas, NothingToDo)
{
    MessageLog log;
    // An empty mesh returns before the first message, whichever of the three is called.
    TriMesh empty;
    empty.need_point_areas();
    empty.need_curvatures();
    empty.need_dcurv();
    EXPECT_TRUE(log.take().empty());

    TriMesh m = vexlor_test::tetrahedron();
    // need_dcurv also builds the areas and curvatures it depends on. The three calls after it
    // therefore find their results present and print nothing.
    m.need_dcurv();
    log.take();
    m.need_point_areas();
    m.need_curvatures();
    m.need_dcurv();
    EXPECT_TRUE(log.take().empty());
}

// ---------------------------------------------------------------- degenerate

TEST(NeedCurvatures, DegenerateFacesChangeNothingElse)
{
    // A small bumpy patch, then the same with faces that have coincident
    // corners, collinear corners and corners at one point.
    std::vector<Vec3> verts;
    // The vertex at row i, column j has index i * 4 + j, so 5, 6 and 10 used below are interior
    // points of the patch.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            verts.push_back(Vec3(j, i, 0.1f * (i * i + j * j) - 0.05f * i * j));
    TriMesh clean = vexlor_test::grid_surface(4, 4, false,
                                              [&](int i, int j) { return verts[i * 4 + j]; });
    TriMesh dirty = clean;
    dirty.vertices.push_back(dirty.vertices[5]); // vertex 16 sits on vertex 5
    // Vertex 17 is the midpoint of 0 and 5, which makes face (0, 17, 5) collinear.
    dirty.vertices.push_back(0.5f * (dirty.vertices[0] + dirty.vertices[5])); // 17
    // The bad faces come first, so that the last face at each vertex (which
    // picks its starting frame) is the same in both meshes.
    const std::vector<F> bad = {F(5, 5, 6), F(0, 17, 5), F(5, 16, 10), F(16, 16, 16)};
    dirty.faces.insert(dirty.faces.begin(), bad.begin(), bad.end());
    // The added vertices have no normal of their own; give both meshes the
    // clean normals so that only the faces differ.
    clean.need_normals();
    // Normals that are already present are used as they are. Computed ones could be affected by
    // the bad faces and hide what is tested here.
    dirty.normals = clean.normals;
    dirty.normals.push_back(clean.normals[5]);
    dirty.normals.push_back(clean.normals[0]);

    clean.need_dcurv();
    dirty.need_dcurv();
    for (size_t v = 0; v < dirty.vertices.size(); v++) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(finite(dirty.point_areas[v]));
        ASSERT_TRUE(finite(dirty.principal_curv1[v]) && finite(dirty.principal_curv2[v]));
        ASSERT_TRUE(finite(dirty.principal_dir1[v]) && finite(dirty.principal_dir2[v]));
        ASSERT_TRUE(finite(dirty.dcurv[v]));
    }
    // The bad faces were inserted at the front, so f indexes both lists alike.
    for (size_t f = 0; f < bad.size(); f++) {
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(dirty.corner_areas[f][j], 0.0f) << f;
    }
    for (size_t v = 0; v < clean.vertices.size(); v++) {
        SCOPED_TRACE(v);
        // Equality holds because a face without area adds nothing and the good faces are still
        // summed in the same order. A tolerance would hide small contributions.
        EXPECT_EQ(dirty.point_areas[v], clean.point_areas[v]);
        EXPECT_EQ(dirty.principal_curv1[v], clean.principal_curv1[v]);
        EXPECT_EQ(dirty.principal_curv2[v], clean.principal_curv2[v]);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(dirty.dcurv[v][k], clean.dcurv[v][k]);
    }
    // The added vertices belong only to faces without area, so they end up like vertices in no
    // face.
    for (size_t v : {16, 17}) {
        EXPECT_EQ(dirty.point_areas[v], 0.0f);
        EXPECT_EQ(dirty.principal_curv1[v], 0.0f);
    }
}

TEST(NeedCurvatures, NaNCoordinatesStayWithTheirFaces)
{
    TriMesh m = vexlor_test::icosphere(2, 1.0f);
    m.vertices[7] = Vec3(kNaN, 0, 0);
    m.need_dcurv();
    // Vertices that share no face with the NaN vertex keep finite values.
    std::vector<bool> near_nan(m.vertices.size(), false);
    // Marks all corners of each face that uses vertex 7. Those may become NaN through their shared
    // faces, so nothing is asked of them.
    for (const F &f : m.faces)
        if (f[0] == 7 || f[1] == 7 || f[2] == 7)
            near_nan[f[0]] = near_nan[f[1]] = near_nan[f[2]] = true;
    for (size_t v = 0; v < m.vertices.size(); v++) {
        if (near_nan[v])
            continue;
        SCOPED_TRACE(v);
        EXPECT_TRUE(finite(m.normals[v]));
        EXPECT_TRUE(finite(m.point_areas[v]));
        EXPECT_TRUE(finite(m.principal_curv1[v]) && finite(m.principal_curv2[v]));
    }
}

TEST(NeedCurvatures, PointCloudAndLooseVerticesGetZeroCurvature)
{
    // The normal has unit length, since 0.36 + 0.64 = 1, and is tilted so that (1, 0, 0) isn't
    // already tangent to the surface.
    const Vec3 normal(0.6f, 0.0f, 0.8f);
    struct Case {
        const char *name;
        std::vector<F> faces;
        // Vertices from this index on belong to no face: all four in the point cloud, only vertex
        // 3 beside the triangle.
        size_t first_loose;
    };
    const Case cases[] = {
        {"point cloud", {}, 0},
        {"vertex in no face", {F(0, 1, 2)}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m = make_mesh({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(3, 3, 3)},
                              c.faces);
        m.normals.assign(4, normal); // present, so no search is needed
        m.need_dcurv();
        if (c.faces.empty()) {
            // The list is compared in full, so a message about normals would fail the test too.
            EXPECT_EQ(log.take(),
                      (Lines{"Computing point areas... ", "Done.\n", "Computing curvatures... ",
                             "Done.\n", "Computing dcurv... ", "Done.\n"}));
        }
        for (size_t v = c.first_loose; v < 4; v++) {
            SCOPED_TRACE(v);
            EXPECT_EQ(m.point_areas[v], 0.0f);
            EXPECT_EQ(m.principal_curv1[v], 0.0f);
            EXPECT_EQ(m.principal_curv2[v], 0.0f);
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(m.dcurv[v][k], 0.0f);
            // (1, 0, 0) turned into the tangent plane, not made unit length.
            const Vec3 &d1 = m.principal_dir1[v];
            // These three checks fix the direction along (0.8, 0, -0.6) but leave the length open.
            EXPECT_NEAR(dot(d1, normal), 0.0f, 1e-6f);
            EXPECT_NEAR(d1[1], 0.0f, 1e-6f);
            EXPECT_GT(d1[0], 0.0f);
            // The second direction is the normal crossed with the first, and its operand order
            // matters: swapping it would turn the vector round.
            const Vec3 d2 = cross(normal, d1);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(m.principal_dir2[v][k], d2[k]);
        }
    }
}

// ---------------------------------------------------------------- truth

struct Stats {
    // Keeps the largest error in absolute value, so one bound covers every vertex and both signs.
    double worst = 0.0;
    void add(double err) { worst = std::max(worst, std::fabs(err)); }
};

TEST(NeedCurvatures, SphereOfRadiusTwoBothWays)
{
    const float r = 2.0f;
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign > 0 ? "outward" : "inward");
        TriMesh m = vexlor_test::icosphere(4, r);
        // Reversed faces turn the normals inward, which changes the sign of both curvatures from
        // 0.5 to -0.5 without changing their size.
        if (sign < 0)
            vexlor_test::flip_faces(m);
        m.need_dcurv();
        Stats k1, k2, dc, frame;
        for (size_t v = 0; v < m.vertices.size(); v++) {
            k1.add(m.principal_curv1[v] - sign / r);
            k2.add(m.principal_curv2[v] - sign / r);
            // Curvature is constant on a sphere, so all four derivatives should vanish.
            for (int k = 0; k < 4; k++)
                dc.add(m.dcurv[v][k]);
            // Two properties share one bound: the direction is perpendicular to the normal and has
            // unit length.
            frame.add(dot(m.principal_dir1[v], m.normals[v]));
            frame.add(length(m.principal_dir1[v]) - 1.0);
        }
        EXPECT_LT(k1.worst, 1e-4);
        EXPECT_LT(k2.worst, 1e-4);
        EXPECT_LT(dc.worst, 2e-4);
        EXPECT_LT(frame.worst, 1e-5);
    }
}

TEST(NeedCurvatures, CylinderCurvesAroundAndNotAlong)
{
    const float r = 1.5f;
    TriMesh m = vexlor_test::cylinder(r, 96, 40, 0.1f);
    m.need_curvatures();
    Stats k1, k2, around, along;
    // Rings at the open ends have one-sided normals; check the rest.
    for (size_t v = 2 * 96; v < m.vertices.size() - 2 * 96; v++) {
        k1.add(m.principal_curv1[v] - 1.0 / r);
        k2.add(m.principal_curv2[v]);
        // The larger curvature, 1 / 1.5, runs around the axis, so the first direction has no z
        // component. The second lies along z, where either sign is right.
        around.add(m.principal_dir1[v][2]);
        along.add(std::fabs(m.principal_dir2[v][2]) - 1.0);
    }
    EXPECT_LT(k1.worst, 1e-4);
    EXPECT_LT(k2.worst, 1e-4);
    EXPECT_LT(around.worst, 1e-4);
    EXPECT_LT(along.worst, 1e-4);
}

TEST(NeedCurvatures, PlaneIsFlat)
{
    TriMesh m = vexlor_test::grid_surface(12, 15, false, [](int i, int j) {
        // The shifts in x and y make the triangles uneven while z stays 4. All normals agree, so
        // the curvatures are expected to be exactly zero and not just small.
        return Vec3(j + 0.3f * ((i * 7 + j * 3) % 5), i + 0.2f * ((i + j * 5) % 3), 4);
    });
    m.need_dcurv();
    for (size_t v = 0; v < m.vertices.size(); v++) {
        EXPECT_EQ(m.principal_curv1[v], 0.0f);
        EXPECT_EQ(m.principal_curv2[v], 0.0f);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(m.dcurv[v][k], 0.0f);
    }
}

TEST(NeedDcurv, CubicHeightFieldHasTheRateOfChangeOfItsCurvature)
{
    // z = a x^3 / 6 has curvature about -a x along x (normals converge on
    // the upward side) and 0 along y, so d(k1)/dx = -a.
    const float a = 0.2f, step = 0.01f;
    TriMesh m = vexlor_test::grid_surface(41, 61, false, [=](int i, int j) {
        // x runs from 0.2 to 0.8 and stays away from zero. The curvature along x is thus at least
        // 0.04 in size everywhere, so the first principal direction can't switch to y.
        float x = 0.2f + step * j, y = -0.2f + step * i;
        return Vec3(x, y, a * x * x * x / 6.0f);
    });
    m.need_dcurv();
    Stats k1, rate;
    // Three rows and columns are skipped on each side, where vertices or their neighbours lack a
    // full ring of faces.
    for (int i = 3; i < 38; i++)
        for (int j = 3; j < 58; j++) {
            const size_t v = size_t(i) * 61 + j;
            const float x = m.vertices[v][0];
            // The expected value is -a * x, so adding a * x leaves the error.
            k1.add(m.principal_curv1[v] + a * x);
            // dcurv follows the sign of principal_dir1.
            const float s = m.principal_dir1[v][0] < 0 ? -1.0f : 1.0f;
            // Turning the direction round changes the sign of the derivative along it, so s brings
            // each vertex back to the direction of increasing x.
            rate.add(s * m.dcurv[v][0] + a);
        }
    // The 1% margin also covers the slope that the formula ignores: at x = 0.77 the slope is about
    // 0.06, which lowers the true curvature by about 0.5%.
    EXPECT_LT(k1.worst, 0.01 * a);
    EXPECT_LT(rate.worst, 0.05 * a);
}

} // namespace
