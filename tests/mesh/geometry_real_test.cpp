// Derived geometry of real scans and models: normals, bounds, the enclosing
// sphere, curvatures and their derivatives.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mesh/trimesh.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

// The vector overloads below call this one on each component, so it has to be declared before
// them. Infinities are rejected as well as NaN, and one bad component makes the whole vector count
// as bad.
bool finite(float x) { return std::isfinite(x); }
bool finite(const Vec3 &v) { return finite(v[0]) && finite(v[1]) && finite(v[2]); }
bool finite(const Vec4 &v) { return finite(v[0]) && finite(v[1]) && finite(v[2]) && finite(v[3]); }

class RealGeometry : public vexlor_test::QuietTest<::testing::TestWithParam<const char *>> {};

TEST_P(RealGeometry, FiniteGeometryAndAnEnclosingSphere)
{
    VEXLOR_SHARED_OR_SKIP(path, std::string("meshes/") + GetParam());
    std::unique_ptr<TriMesh> m(TriMesh::read(path.c_str()));
    ASSERT_TRUE(m) << path;
    const size_t nv = m->vertices.size();
    ASSERT_GT(nv, 0u);
    // Checking the input first separates a bad coordinate in the file from one produced by the
    // computations below.
    for (const Vec3 &p : m->vertices)
        ASSERT_TRUE(finite(p)) << "the file itself holds a coordinate that is not a number";

    // The loop below also reads the principal curvatures, their directions and the point areas,
    // which are not requested by name, so it relies on these calls having filled them.
    m->need_normals();
    m->need_bounding_box();
    m->need_bounding_sphere();
    m->need_dcurv();
    ASSERT_EQ(m->normals.size(), nv);
    ASSERT_EQ(m->dcurv.size(), nv);

    // Bad vertices are counted rather than reported one by one, so a broken model gives one number
    // instead of thousands of messages.
    size_t bad = 0;
    for (size_t v = 0; v < nv; v++) {
        if (!finite(m->normals[v]) || !finite(m->principal_curv1[v]) ||
            !finite(m->principal_curv2[v]) || !finite(m->principal_dir1[v]) ||
            !finite(m->principal_dir2[v]) || !finite(m->dcurv[v]) || !finite(m->point_areas[v]))
            bad++;
        // The first curvature is the larger in magnitude, not in value: -3 and 2 pass because 3 >=
        // 2. A NaN in either one fails the comparison and ends the test here.
        ASSERT_GE(std::fabs(m->principal_curv1[v]), std::fabs(m->principal_curv2[v]));
    }
    EXPECT_EQ(bad, 0u) << "vertices with a value that is not a number";

    const TriMesh::BoundingSphere &s = m->bounding_sphere;
    const Vec3 extent = m->bounding_box.size();
    const float largest = std::max(extent[0], std::max(extent[1], extent[2]));
    // The tolerance grows with the distance of the centre from the origin, because rounding errors
    // in coordinates do too: radius 1 with a centre 99 away gives 1e-5 * 100 = 0.001.
    const float slack = 1e-5f * (s.radius + length(s.center));
    // An enclosing sphere must span the longest side of the box and need not exceed the sphere
    // through the box's corners. A 2 x 2 x 1 box gives a radius between 1 and 1.5.
    EXPECT_GE(s.radius, 0.5f * largest - slack);
    EXPECT_LE(s.radius, 0.5f * length(extent) + slack);
    float worst = 0.0f;
    for (const Vec3 &p : m->vertices)
        worst = std::max(worst, distance(p, s.center) - s.radius);
    EXPECT_LE(worst, slack) << "a vertex lies outside the bounding sphere";
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealGeometry,
                         ::testing::Values("ply/stanford_bun000.ply", // range grid
                                           "ply/vcglib_bunny045.ply", // normals from the file
                                           "ply/open3d_frag_115.ply", // RGB-D fragment
                                           "ply/petsc_horse.ply",     // big-endian, closed
                                           "ply/opencv_parasaurolophus_6700.ply",
                                           "ply/opencv_bunny.ply",
                                           "ply/assimp_points.ply", // four points with normals
                                           "off/cgal_armadillo.off", "off/cgal_mpi.off",
                                           "off/cgal_kitten.off", // point cloud: KD-tree normals
                                           "obj/simbody_Wrist1.obj", "obj/assimp_point_cloud.obj",
                                           "obj/assimp_box_longline.obj", // many faces without area
                                           "stl/prusa_bunny.stl",         // unshared corners
                                           "3ds/glmark2_horse.3ds"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             std::string name = param.param;
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name: "off/cgal_mpi.off" becomes "off_cgal_mpi_off". The
                             // cast matters because isalnum is undefined for negative char values.
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
