// Mesh statistics over small meshes with known answers, corner angles and
// the sign and size of edge bends.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/trimesh.h"
#include "support/message_log.h"
#include "tests/mesh/fixtures.h"

namespace {

using Op = StatisticOp;
using Q = StatisticQuantity;
using vexlor_test::make_mesh;

// The points lie on the x axis and the mesh has no faces, so vertex quantities depend on the
// listed values alone.
TriMesh x_points(const std::vector<float> &xs)
{
    TriMesh m;
    for (float x : xs)
        m.vertices.push_back(Vec3(x, 0.0f, 0.0f));
    return m;
}

TriMesh right_triangle()
{
    // The legs are 1 and the hypotenuse is sqrt 2, so the area is 0.5, the edges sum to 2 + sqrt 2
    // and the angles are pi/2, pi/4 and pi/4. With a single face, no edge has a neighbour across
    // it.
    return make_mesh({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {TriMesh::Face(0, 1, 2)});
}

// A regular tetrahedron with every face turned outward, or inward.
TriMesh regular_tetrahedron(bool outward)
{
    // The vertices are alternate corners of a cube centred on the origin, so each edge is 2 sqrt 2
    // long. The turning test below relies on the origin lying inside.
    TriMesh m = make_mesh({Vec3(1, 1, 1), Vec3(1, -1, -1), Vec3(-1, 1, -1), Vec3(-1, -1, 1)},
                          {TriMesh::Face(0, 1, 2), TriMesh::Face(0, 1, 3), TriMesh::Face(0, 2, 3),
                           TriMesh::Face(1, 2, 3)});
    for (TriMesh::Face &f : m.faces) {
        // Three times the face centre. Only the sign of its dot product with the normal matters,
        // so the division is left out.
        Vec3 c = m.vertices[f[0]] + m.vertices[f[1]] + m.vertices[f[2]];
        Vec3 n = cross(m.vertices[f[1]] - m.vertices[f[0]], m.vertices[f[2]] - m.vertices[f[0]]);
        // Swapping two corners reverses the winding and so the normal. Face (0, 1, 2) has n = (4,
        // 4, -4) and c = (1, 1, -1), giving a dot product of 12: it already points outward and
        // becomes (2, 1, 0) only for the inward mesh.
        if ((dot(n, c) > 0) != outward)
            std::swap(f[0], f[2]);
    }
    return m;
}

struct Case {
    const char *name;
    // A factory rather than a mesh, so registering the table builds no meshes and each test gets a
    // fresh one.
    std::function<TriMesh()> mesh;
    Op op;
    Q quantity;
    float expect;
};

class Statistic : public vexlor_test::QuietTest<::testing::TestWithParam<Case>> {};

TEST_P(Statistic, GivesKnownValue)
{
    const Case &c = GetParam();
    TriMesh m = c.mesh();
    // The tolerance is 4 float steps, so a case expecting 0 leaves practically no room for
    // rounding, and a NaN result fails.
    EXPECT_FLOAT_EQ(m.statistic(c.op, c.quantity), c.expect);
}

// At namespace scope, so the lambdas below can use it without a capture.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float pi = 3.14159265f;

// The last argument turns each case's name into part of its test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Statistic,
    ::
        testing::
            Values(Case{"total_x",
                        [] {
                            return x_points({1, 2, 4});
                        },
                        Op::total, Q::x, 7.0f},
                   Case{"mean_x",
                        [] {
                            return x_points({1, 2, 4});
                        },
                        Op::mean, Q::x, 7.0f / 3.0f},
                   Case{"median_odd",
                        [] {
                            // Unsorted on purpose: the element in the middle position is 1, the
                            // median is 2.
                            return x_points({4, 1, 2});
                        },
                        Op::median, Q::x, 2.0f},
                   Case{"std_dev_divides_by_n",
                        [] {
                            // The mean is 7/3 and the squared deviations sum to 14/3. Dividing by
                            // 3 gives 14/9; dividing by n - 1 would give 7/3.
                            return x_points({1, 2, 4});
                        },
                        Op::std_dev, Q::x, std::sqrt(14.0f / 9.0f)},
                   Case{"median_even_averages",
                        [] {
                            // Sorted, these are 1, 2, 3, 10, and the two middle values average to
                            // 2.5.
                            return x_points({10, 1, 3, 2});
                        },
                        Op::median, Q::x, 2.5f},
                   Case{"min_x",
                        [] {
                            return x_points({3, -1, 2});
                        },
                        Op::min, Q::x, -1.0f},
                   Case{"max_x",
                        [] {
                            return x_points({3, -1, 2});
                        },
                        Op::max, Q::x, 3.0f},
                   Case{"mean_abs",
                        [] {
                            // The magnitudes average to 2, while the signed mean would be 1.
                            return x_points({-1, 3});
                        },
                        Op::mean_abs, Q::x, 2.0f},
                   Case{"rms",
                        [] {
                            // The squares 1 and 9 average to 5.
                            return x_points({-1, 3});
                        },
                        Op::rms, Q::x, std::sqrt(5.0f)},
                   Case{"median_with_nan_last",
                        [] {
                            // NaN compares false with everything, so a plain less-than sort has no
                            // defined place for it. Ordered last it gives 1, 2, NaN and the median
                            // 2; ordered first, the middle would be 1.
                            return x_points({nan, 2, 1});
                        },
                        Op::median, Q::x, 2.0f},
                   Case{"y_and_z",
                        [] {
                            TriMesh m;
                            // The z values sum to 11 and the y values to 3, so reading the wrong
                            // axis shows.
                            m.vertices = {Vec3(0, 1, 5), Vec3(0, 2, 6)};
                            return m;
                        },
                        Op::total, Q::z, 11.0f},
                   Case{"face_area", right_triangle, Op::mean, Q::face_area, 0.5f},
                   Case{"edge_length_total", right_triangle, Op::total, Q::edge_length,
                        2.0f + std::sqrt(2.0f)},
                   Case{"corner_angles_sum_to_pi", right_triangle, Op::total, Q::corner_angle, pi},
                   Case{"right_corner", right_triangle, Op::max, Q::corner_angle, pi / 2},
                   Case{"valence_min", right_triangle, Op::min, Q::valence, 2.0f},
                   Case{"valence_max", right_triangle, Op::max, Q::valence, 2.0f},
                   Case{"bend_without_neighbours", right_triangle, Op::max, Q::edge_bend, 0.0f},
                   Case{"bend_flat_pair",
                        [] {
                            // Both faces wind the same way and share the diagonal 0-2, so their
                            // normals agree and the bend is 0. Taking mean_abs keeps bends of
                            // opposite sign from cancelling out.
                            return make_mesh(
                                {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)},
                                {TriMesh::Face(0, 1, 2), TriMesh::Face(0, 2, 3)});
                        },
                        Op::mean_abs, Q::edge_bend, 0.0f},
                   // Area 2 sqrt 3 per face, normals 109.47 degrees apart:
                   // 12 x sin = 8 sqrt 2, positive on every convex edge.
                   Case{"bend_convex", [] { return regular_tetrahedron(true); }, Op::min,
                        Q::edge_bend, 8.0f * std::sqrt(2.0f)},
                   Case{"bend_concave", [] { return regular_tetrahedron(false); }, Op::max,
                        Q::edge_bend, -8.0f * std::sqrt(2.0f)},
                   Case{"bend_counts_each_edge_twice", [] { return regular_tetrahedron(true); },
                        Op::total, Q::edge_bend, 12 * 8.0f * std::sqrt(2.0f)},
                   Case{"point_cloud_has_no_faces", [] { return x_points({1, 2}); }, Op::max,
                        Q::face_area, 0.0f},
                   Case{"no_vertices", [] { return TriMesh(); }, Op::mean, Q::x, 0.0f},
                   Case{"op_out_of_range", [] { return x_points({1, 2}); }, static_cast<Op>(8),
                        Q::x, 0.0f},
                   Case{
                       "quantity_out_of_range",
                       [] {
                           // The x values total 3, so treating the bad quantity as x would not
                           // pass for 0.
                           return x_points({1, 2});
                       },
                       Op::total, static_cast<Q>(-1), 0.0f}),
    [](const ::testing::TestParamInfo<Case> &p) { return std::string(p.param.name); });

TEST(CornerAngle, InteriorAngleAndZeroForDegenerateCorners)
{
    // Verbosity is shared by the whole class and this test has no quiet fixture, so it is set here
    // and put back to 1 at the end. The checks are EXPECTs, which carry on after a failure and so
    // reach that last line.
    TriMesh::set_verbosity(0);
    // Equilateral-ish: an isoceles triangle with a 120 degree apex at 0.
    TriMesh m = make_mesh(
        {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(-0.5f, std::sqrt(0.75f), 0), Vec3(0, 0, 0)},
        {TriMesh::Face(0, 1, 2), TriMesh::Face(0, 3, 1)});
    // The two sides at the apex have length 1 and dot product -0.5, and acos(-0.5) is 120 degrees.
    EXPECT_NEAR(m.corner_angle(0, 0), 2.0943951f, 1e-6f);
    // The equal sides leave (180 - 120) / 2 = 30 degrees for each base corner.
    EXPECT_NEAR(m.corner_angle(0, 1), 0.5235988f, 1e-6f);
    // A zero-length edge at the corner gives 0, not NaN; so do bad indices.
    EXPECT_EQ(m.corner_angle(1, 0), 0.0f);
    // The mesh has faces 0 and 1 with corners 0 to 2, so face 2 and corner 3 are the first indices
    // past the end.
    EXPECT_EQ(m.corner_angle(2, 0), 0.0f);
    EXPECT_EQ(m.corner_angle(0, 3), 0.0f);
    EXPECT_EQ(m.edge_bend(0, 5), 0.0f);
    EXPECT_EQ(m.edge_bend(-1, 0), 0.0f);
    TriMesh::set_verbosity(1);
}

} // namespace
