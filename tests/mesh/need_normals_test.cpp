// Vertex normals of meshes, strips, range grids and point clouds.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mesh/trimesh.h"

namespace {

using vexlor_test::make_mesh;
using vexlor_test::MessageLog;
// Checks the normals that need_normals() stores, one per vertex, against values worked out by
// hand. The tests fill a TriMesh with faces, strips, a range grid or bare vertices, call
// need_normals() and read m.normals. The first groups fix how face corners are weighted and which
// source wins; the later ones use point clouds, where a plane through neighbouring points takes
// the place of faces. Where messages matter, a MessageLog is created before the call.
typedef TriMesh::Face F;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A mismatch does not stop the loop, so all three components get reported. A tolerance of 0
// demands equal values, and a NaN component fails under any tolerance.
void expect_vec(const Vec3 &got, const Vec3 &want, float tolerance)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

bool all_finite(const std::vector<Vec3> &v)
{
    for (const Vec3 &p : v)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    return true;
}

TEST(NeedNormals, PresentNormalsAndEmptyMeshesAreLeftAlone)
{
    MessageLog log;
    TriMesh m = make_mesh({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {F(0, 1, 2)});
    m.normals.assign(3, Vec3(0, 3, 0)); // not unit length, still "present"
    m.need_normals();
    EXPECT_EQ(m.normals[1][1], 3.0f);

    TriMesh empty;
    empty.need_normals();
    EXPECT_TRUE(empty.normals.empty());
    EXPECT_TRUE(log.take().empty());
}

// A face adds its unnormalised cross product to a corner, divided by the squared lengths of the
// two edges meeting there. In the doubled case the origin gets (0, 0, 1) / 1 plus (4, 0, 0) / 16 =
// (0.25, 0, 1), which has length 1.03078 and normalises to (0.24254, 0, 0.97014).
TEST(NeedNormals, FaceWeightsByInverseSquaredEdgeLengths)
{
    struct Case {
        const char *name;
        std::vector<Vec3> verts;
        std::vector<F> faces;
        std::vector<Vec3> normals;
    };
    const Case cases[] = {
        {"one triangle",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)},
         {F(0, 1, 2)},
         {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)}},
        {"two equal triangles at the origin",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
         {F(0, 1, 2), F(0, 2, 3)},
         {Vec3(0.70711f, 0, 0.70711f), Vec3(0, 0, 1), Vec3(0.70711f, 0, 0.70711f), Vec3(1, 0, 0)}},
        // The doubled triangle adds (4, 0, 0) / 16 at the origin.
        {"second triangle doubled",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 2, 0), Vec3(0, 0, 2)},
         {F(0, 1, 2), F(0, 3, 4)},
         {Vec3(0.24254f, 0, 0.97014f), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(1, 0, 0)}},
        {"vertex in no face",
         {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(5, 5, 5)},
         {F(0, 1, 2)},
         {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(1, 0, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m = make_mesh(c.verts, c.faces);
        m.need_normals();
        ASSERT_EQ(m.normals.size(), c.verts.size());
        for (size_t i = 0; i < c.normals.size(); i++) {
            SCOPED_TRACE(i);
            expect_vec(m.normals[i], c.normals[i], 1e-5f);
        }
        EXPECT_EQ(log.take(), (std::vector<std::string>{"Computing normals... ", "Done.\n"}));
    }
}

// Strips are stored flat, a length followed by that many vertex indices. 4 0 1 2 3 means triangles
// 0 1 2 and 1 2 3; the second runs clockwise seen from above, so it is flipped to point up. A
// triangle with an index outside the vertices adds nothing, while a negative length ends the walk.
TEST(NeedNormals, StripsAlternateOrientationAndWinOverFaces)
{
    const std::vector<Vec3> quad = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
    struct Case {
        const char *name;
        std::vector<int> strips;
        std::vector<F> faces; // upside down: must be ignored when strips exist
        float z[4];
    };
    const Case cases[] = {
        {"one strip", {4, 0, 1, 2, 3}, {}, {1, 1, 1, 1}},
        {"strips and faces", {4, 0, 1, 2, 3}, {F(0, 2, 1), F(2, 3, 1)}, {1, 1, 1, 1}},
        // Each strip restarts at "even": carried over from the first strip's
        // one triangle, the flip would turn 1 3 2 (and vertex 3) down.
        {"two strips", {3, 0, 1, 2, 3, 1, 3, 2}, {}, {1, 1, 1, 1}},
        // A strip of two makes nothing; one that runs past the array ends the walk.
        {"short and overlong", {2, 0, 1, 3, 0, 1, 2, 9, 1, 3, 2}, {}, {1, 1, 1, 0}},
        {"negative length", {3, 0, 1, 2, -4, 1, 3, 2}, {}, {1, 1, 1, 0}},
        {"index out of range", {4, 0, 1, 2, 3, 3, 7, -1, 3}, {}, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh m = make_mesh(quad, c.faces);
        m.strips = c.strips;
        m.need_normals();
        ASSERT_EQ(m.normals.size(), 4u);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            // A vertex that nothing reached normalises to (1, 0, 0).
            Vec3 want = c.z[i] == 0 ? Vec3(1, 0, 0) : Vec3(0, 0, c.z[i]);
            expect_vec(m.normals[i], want, 1e-6f);
        }
        if (c.faces.empty()) {
            EXPECT_TRUE(m.faces.empty()) << "the strip path must not make faces";
        }
    }
}

TEST(NeedNormals, RangeGridGoesThroughFaces)
{
    TriMesh m;
    m.vertices = {Vec3(1, 1, 1), Vec3(2, 1, 1), Vec3(1, 2, 1), Vec3(2, 2, 1)};
    m.grid = {0, 1, 2, 3};
    m.grid_width = m.grid_height = 2;
    m.need_normals();
    // Unlike strips, a grid leaves its triangles behind in m.faces.
    EXPECT_FALSE(m.faces.empty());
    for (int i = 0; i < 4; i++)
        expect_vec(m.normals[i], Vec3(0, 0, 1), 1e-6f);
}

TEST(NeedNormals, DegenerateCornersAddNothing)
{
    // Two clean triangles, then faces with a repeated corner, a collapsed
    // edge, a NaN corner and a vertex far too close for its squared length.
    const std::vector<Vec3> verts = {
        Vec3(0, 0, 0),    Vec3(1, 0, 0),    Vec3(0, 1, 0),
        Vec3(1, 1, 0.5f), Vec3(kNaN, 0, 0), Vec3(1e-30f, 0, 0),
    };
    const std::vector<F> clean = {F(0, 1, 2), F(1, 3, 2)};
    TriMesh reference = make_mesh(verts, clean);
    reference.need_normals();

    // The degenerate faces go after the clean ones, so the sums over the clean faces can build up
    // in the same order in both meshes and be compared with tolerance 0.
    std::vector<F> dirty = clean;
    dirty.push_back(F(0, 0, 1));
    dirty.push_back(F(1, 2, 2));
    dirty.push_back(F(0, 4, 3));
    // Edge 0-5 is 1e-30 long; its square is below the smallest float and becomes 0, so dividing by
    // it would not give a finite weight.
    dirty.push_back(F(0, 5, 2));
    TriMesh m = make_mesh(verts, dirty);
    m.need_normals();
    ASSERT_TRUE(all_finite(m.normals));
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        if (i == 0)
            continue; // shares its corner with the nearly collapsed face
        expect_vec(m.normals[i], reference.normals[i], 0.0f);
    }
    // Vertex 4 occurs only in a face that adds nothing, so it ends like a vertex in no face.
    expect_vec(m.normals[4], Vec3(1, 0, 0), 0.0f);
}

// ---------------------------------------------------------------- clouds

TEST(NeedNormals, TinyPointCloudsWarnAndPointUp)
{
    // One or two points cannot fix a plane, so the normal falls back to +z with one warning per
    // vertex. For n = 2 the log holds four entries: the start, two warnings and the end.
    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        MessageLog log;
        TriMesh m;
        for (int i = 0; i < n; i++)
            m.vertices.push_back(Vec3(i, 2 * i, 0));
        m.need_normals();
        std::vector<std::string> want = {"Computing normals... "};
        for (int i = 0; i < n; i++) {
            want.push_back("Warning: not enough points for vertex " + std::to_string(i) + "\n");
            expect_vec(m.normals[i], Vec3(0, 0, 1), 0.0f);
        }
        want.push_back("Done.\n");
        EXPECT_EQ(log.take(), want);
    }
}

TEST(NeedNormals, PointCloudNormalsAreThePlaneNormalTurnedUp)
{
    // Three points: each sees the other two and the plane they span.
    TriMesh tri;
    // The edges from the first point, (1, 0, -1) and (0, 1, -1), have the cross product (1, 1, 1).
    // A cloud has no winding to choose a side, so the normal with positive z is expected.
    tri.vertices = {Vec3(0, 0, 0), Vec3(1, 0, -1), Vec3(0, 1, -1)};
    tri.need_normals();
    const float r = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 3; i++)
        expect_vec(tri.normals[i], Vec3(r, r, r), 1e-6f);

    // A jittered grid in the plane z = 5: exactly up, never down.
    std::mt19937 rng(5);
    // Neighbours in a row or column stay at least 1 - 0.2 - 0.2 = 0.6 apart, so no two points
    // coincide.
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    TriMesh flat;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++)
            flat.vertices.push_back(Vec3(x + jitter(rng), y + jitter(rng), 5));
    flat.need_normals();
    for (const Vec3 &n : flat.normals)
        expect_vec(n, Vec3(0, 0, 1), 0.0f);

    // Points on a tilted plane, fewer than seven of them.
    const Vec3 axis_u(1, 0, 0.5f), axis_v(0, 1, -0.25f);
    Vec3 plane_normal = cross(axis_u, axis_v);
    normalize(plane_normal);
    TriMesh tilted;
    const float coords[5][2] = {{0, 0}, {1, 0.2f}, {0.3f, 1}, {-0.7f, 0.4f}, {0.5f, -0.9f}};
    for (const auto &c : coords)
        tilted.vertices.push_back(c[0] * axis_u + c[1] * axis_v);
    tilted.need_normals();
    for (const Vec3 &n : tilted.normals)
        expect_vec(n, plane_normal, 1e-5f);
}

TEST(NeedNormals, PointCloudWithCoincidentPointsStaysFinite)
{
    TriMesh m;
    // Ten copies of one point give zero distances and no plane, so only finite components and unit
    // length are required, not a direction.
    m.vertices.assign(10, Vec3(1, 2, 3));
    m.vertices.push_back(Vec3(2, 2, 3));
    m.need_normals();
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    EXPECT_TRUE(all_finite(m.normals));
    for (const Vec3 &n : m.normals)
        EXPECT_NEAR(length(n), 1.0f, 1e-6f);

    // A NaN coordinate must neither hang the search nor spoil the others.
    TriMesh cloud;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            cloud.vertices.push_back(Vec3(x, y, 0.1f * x * y));
    cloud.vertices[14] = Vec3(kNaN, 2, 0);
    cloud.vertices.push_back(Vec3(kNaN, kNaN, kNaN));
    cloud.need_normals();
    ASSERT_EQ(cloud.normals.size(), cloud.vertices.size());
    // Index 14 is x = 2, y = 2 (2 * 6 + 2), the point given a NaN. It and the appended point at
    // index 36 must have an entry, but its value is left open.
    for (size_t i = 0; i < 36; i++) {
        if (i != 14) {
            EXPECT_TRUE(all_finite({cloud.normals[i]})) << i;
        }
    }
}

} // namespace
