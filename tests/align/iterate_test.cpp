/*
 * Drives single alignment steps of an Experiment, and the solving functions beneath them, on small
 * synthetic inputs whose answers can be worked out by hand. The whole-step tests fill both views
 * through set_views, call iterate_pt2pt or iterate_pt2pl, and read back the moving view's xf, the
 * caller's step, the match distance, the error logs and stderr. The other tests hand point pairs
 * or a ready eigen-system straight to the function under test, so no sampling comes between input
 * and result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "align/experiment.h"
#include "align_fixtures.h"

using align_test::bumpy_patch;

namespace {

// One view per given mesh, each with its tree and a uniform distribution.
void set_views(Experiment &exp, TriMesh *m1, TriMesh *m2)
{
    exp.view1->mesh = m1;
    exp.view2->mesh = m2;
    for (MeshView *v : {exp.view1, exp.view2}) {
        v->kd = new KDtree(v->mesh->vertices);
        const size_t nv = v->mesh->vertices.size();
        v->sample_cdf.resize(nv);
        // Entry i holds the share of vertices up to and including i, so four vertices give 0.25,
        // 0.5, 0.75 and 1. The last entry is set by hand to be exactly 1. A one-vertex mesh skips
        // the loop; an empty one is not allowed, because nv - 1 would wrap around.
        for (size_t i = 0; i + 1 < nv; i++)
            v->sample_cdf[i] = float(i + 1) / float(nv);
        v->sample_cdf[nv - 1] = 1.0f;
        v->overlap.assign(nv, 1.0f);
    }
}

TriMesh *single_point(const Vec3 &p)
{
    TriMesh *mesh = new TriMesh;
    mesh->vertices.push_back(p);
    mesh->normals.push_back(Vec3(0, 0, 1));
    return mesh;
}

// Points on the x axis, offset by dy: every centred point lies on one line.
TriMesh *points_on_line(float dy)
{
    TriMesh *mesh = new TriMesh;
    // Points are 0.1 apart and the two lines at most 0.05 apart, so the nearest point on the other
    // line has the same index: 0.05 away, against about 0.11 for its neighbours.
    for (int i = 0; i < 30; i++) {
        mesh->vertices.push_back(Vec3(0.1f * float(i), dy, 0.0f));
        mesh->normals.push_back(Vec3(0, 0, 1));
    }
    return mesh;
}

// Columns may miss unit length by rounding, but the bottom row must be exactly 0 0 0 1. Elements
// are column-major, so that row is 3, 7, 11 and 15.
bool is_rigid(const Xform &xf)
{
    for (int c = 0; c < 3; c++) {
        double l = 0;
        for (int r = 0; r < 3; r++)
            l += xf[r + 4 * c] * xf[r + 4 * c];
        if (std::fabs(l - 1.0) > 1e-6)
            return false;
    }
    return xf[3] == 0 && xf[7] == 0 && xf[11] == 0 && xf[15] == 1;
}

} // namespace

TEST(IteratePt2pt, TwoPointsMoveByTheCentroidsOrAreTooFew)
{
    struct Case {
        bool translation_only;
        int verbosity;
        // Null in the translation case, whose messages carry timings and are searched for
        // piecewise instead; the field is read only in the other branch.
        const char *messages;
    } cases[] = {
        {true, 2, nullptr},
        {false, 1, "Too few point pairs1.\n"},
        {false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.translation_only << " " << c.verbosity);
        Experiment exp;
        set_views(exp, single_point(Vec3(1, 2, 3)), single_point(Vec3(1.5f, 2, 2)));
        exp.mode = 1;
        exp.verbosity = c.verbosity;
        exp.match_distance = 3.0f;
        float incr = 0.08f;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(exp.iterate_pt2pt(incr, c.translation_only));
        std::string err = testing::internal::GetCapturedStderr();
        // The sampling step is compared exactly, so kept / 50 has to be formed before the
        // multiplication; another order could differ in the last bit.
        if (c.translation_only) {
            // Both passes pair the two points; one pair is enough.
            EXPECT_EQ(incr, 0.08f * (2.0f / 50.0f));
            // The move is fixed point minus moving point: (1, 2, 3) - (1.5, 2, 2) = (-0.5, 0, 1),
            // whose length sqrt(1.25) is the logged error.
            EXPECT_EQ(exp.view2->xf[12], -0.5);
            EXPECT_EQ(exp.view2->xf[14], 1.0);
            EXPECT_EQ(exp.view2->xf[0], 1.0);
            ASSERT_EQ(exp.log.icp_errors.size(), 1u);
            EXPECT_FLOAT_EQ(exp.log.icp_errors[0], std::sqrt(1.25f));
            EXPECT_EQ(exp.icp_error, exp.log.icp_errors[0]);
            // sqrt(thr) = 3 robust deviations beat half the old distance.
            EXPECT_FLOAT_EQ(exp.match_distance, std::sqrt(1.25f * 19.782983779907227f));
            EXPECT_NE(err.find("Generated 2 pairs in "), std::string::npos);
            EXPECT_NE(err.find("Rejected 0 pairs in "), std::string::npos);
            EXPECT_NE(err.find("RMS point-to-point error = 1.118034\n"), std::string::npos);
            EXPECT_NE(err.find("Computed xform in "), std::string::npos);
        } else {
            // Giving up still returns true, so the caller sees the failure only in the message and
            // in the untouched step, distance, pose and log.
            EXPECT_EQ(err, c.messages);
            EXPECT_EQ(incr, 0.08f);
            EXPECT_EQ(exp.match_distance, 3.0f);
            EXPECT_EQ(align_test::max_difference(exp.view2->xf, Xform()), 0.0);
            EXPECT_TRUE(exp.log.icp_errors.empty());
            EXPECT_EQ(exp.icp_error, 0.0f);
        }
    }
}

TEST(IteratePt2pt, CoincidingPairsLogZeroAndHalveTheMatchDistance)
{
    align_test::QuietMesh quiet;
    Experiment exp;
    set_views(exp, bumpy_patch(15, 3.0f), bumpy_patch(15, 3.0f));
    exp.mode = 2;
    exp.match_distance = 1.0f;
    exp.view1->color.significant.clear(); // the colour pass finds nothing
    float incr = 0.08f;
    ASSERT_TRUE(exp.iterate_pt2pt(incr, false));
    ASSERT_EQ(exp.log.color_icp_errors.size(), 1u);
    EXPECT_EQ(exp.log.color_icp_errors[0], 0.0f);
    EXPECT_TRUE(exp.log.icp_errors.empty());
    EXPECT_EQ(align_test::max_difference(exp.view2->xf, Xform()), 0.0);
    // Pairs at distance zero have no deviation to derive a new limit from, so half the old
    // distance, 1.0 / 2, is what remains.
    EXPECT_EQ(exp.match_distance, 0.5f);
    EXPECT_NE(incr, 0.08f); // rescaled by kept / 50
}

TEST(IteratePt2pt, PointsOnALineGetTheTranslationAlone)
{
    Experiment exp;
    set_views(exp, points_on_line(0.0f), points_on_line(0.05f));
    exp.mode = 1;
    exp.verbosity = 0;
    exp.match_distance = 1.0f;
    float incr = 0.01f;
    ASSERT_TRUE(exp.iterate_pt2pt(incr, false));
    ASSERT_EQ(exp.log.icp_errors.size(), 1u);
    const Xform &xf = exp.view2->xf;
    // Turning about the line itself leaves these points where they are, so the pairs cannot fix a
    // rotation. The diagonal must be exactly 1, which shows that no nearly-identity rotation
    // slipped in, and the 0.05 offset is removed by translation.
    EXPECT_TRUE(is_rigid(xf));
    EXPECT_EQ(xf[0], 1.0);
    EXPECT_EQ(xf[5], 1.0);
    EXPECT_NEAR(xf[13], -0.05, 1e-6);
}

TEST(ComputePt2plXform, SolvesRetainedDirectionsWithClampedSines)
{
    // With identity eigenvectors, entry k of b acts on unknown k alone: the first three are
    // rotations about x, y and z, the last three translations.
    float v[6][6] = {};
    for (int i = 0; i < 6; i++)
        v[i][i] = 1.0f;
    struct Case {
        const char *name;
        float eigenvalues[6];
        float b[6];
        double expect[16];
    } cases[] = {
        {"zero right-hand side",
         {1, 1, 1, 1, 1, 1},
         {0, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"sine clamped to a quarter turn",
         {1, 1, 1, 1, 1, 1},
         {1.5f, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {"small eigenvalue gives no motion",
         {1e-4f, 1, 1, 1, 1, 2},
         {0.5f, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"all eigenvalues zero",
         {0, 0, 0, 0, 0, 0},
         {1, 1, 1, 1, 1, 1},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"translation divided by the scale",
         {1, 1, 1, 2, 2, 2},
         {0, 0, 0, 1, 2, 4},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, 0.5, 1, 1}},
    };
    Experiment exp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Xform xf;
        // Filled with junk so that an element the solver fails to write shows up, also in the
        // cases that expect the identity.
        for (int i = 0; i < 16; i++)
            xf[i] = 99.0;
        // The scale is 2 in these cases. In the last one b / eigenvalue / scale gives 1/2/2 =
        // 0.25, 2/2/2 = 0.5 and 4/2/2 = 1. In the clamped one a sine of 1.5 becomes 1, a quarter
        // turn about x that takes y to z and z to -y.
        exp.compute_pt2pl_xform(v, c.eigenvalues, c.b, Vec3(0, 0, 0), 2.0f, xf);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(xf[i], c.expect[i], 1e-7) << "element " << i;
    }
    // A rotation turns about the centroid: the centroid stays put.
    const float ev[6] = {1, 1, 1, 1, 1, 1}, b[6] = {0.1f, 0.2f, -0.3f, 0, 0, 0};
    Xform xf;
    const Vec3 c(1, 2, 3);
    exp.compute_pt2pl_xform(v, ev, b, c, 1.0f, xf);
    Vec3 moved = xf * c;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(moved[k], c[k], 1e-6f);
}

TEST(BuildPt2plSystem, ParallelNormalsLeaveThreeSmallEigenvalues)
{
    struct Case {
        const char *name;
        bool coincident;
    } cases[] = {{"spread points", false}, {"all moving points coincide", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PtPair> pairs;
        // The offsets along the normal cycle through 0, 0.01 and 0.02, falling on 14, 13 and 13 of
        // the 40 pairs. That gives the expected error sqrt(0.0065 / 40), about 0.0127.
        for (int i = 0; i < 40; i++) {
            Vec3 p2 = c.coincident ? Vec3(1, 1, 1) : Vec3(0.1f * (i % 7), 0.13f * (i % 5), 0.0f);
            pairs.push_back(PtPair(p2 + Vec3(0, 0, 0.01f * (i % 3)), p2, Vec3(0, 0, 1)));
        }
        Experiment exp;
        exp.mode = 1;
        float a[6][6], ev[6], b[6], s, error;
        Vec3 centroid;
        exp.build_pt2pl_system(pairs, a, ev, b, centroid, s, error);
        EXPECT_TRUE(std::isfinite(s));
        if (c.coincident) {
            EXPECT_EQ(s, 1.0f);
        }
        int small = 0;
        for (int i = 0; i < 5; i++) {
            EXPECT_TRUE(std::isfinite(ev[i]));
            small += ev[i] < double(ev[5]) * 0.01;
        }
        // Normals along z see only tilts about x and y and shifts along z, which leaves three weak
        // directions: the turn about z and the shifts along x and y. When the moving points
        // coincide, tilting has no effect either, and just the shift along z remains strong.
        EXPECT_EQ(small, c.coincident ? 5 : 3);
        ASSERT_EQ(exp.log.icp_errors.size(), 1u);
        EXPECT_EQ(exp.log.icp_errors[0], error);
        EXPECT_NEAR(error, std::sqrt((13 * 0.0001f + 13 * 0.0004f) / 40.0f), 1e-6f);
        Xform xf;
        exp.compute_pt2pl_xform(a, ev, b, centroid, s, xf);
        for (int i = 0; i < 16; i++)
            EXPECT_TRUE(std::isfinite(xf[i]));
    }
}

TEST(IteratePt2pl, TooFewPairsChangeNothing)
{
    align_test::QuietMesh quiet;
    struct Case {
        int verbosity;
        const char *messages;
    } cases[] = {{1, "Too few point pairs2.\n"}, {0, ""}};
    for (const Case &c : cases) {
        Experiment exp;
        set_views(exp, bumpy_patch(6, 2.0f), bumpy_patch(6, 2.0f));
        // Fifty units apart with a match distance of 1, the patches yield no pairs.
        exp.view2->xf = Xform::translation(0, 0, 50);
        exp.mode = 1;
        exp.verbosity = c.verbosity;
        exp.match_distance = 1.0f;
        float incr = 0.02f;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(exp.iterate_pt2pl(incr, true, false, false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        EXPECT_EQ(incr, 0.02f);
        EXPECT_EQ(exp.match_distance, 1.0f);
        EXPECT_EQ(exp.view2->xf[14], 50.0);
        EXPECT_TRUE(exp.log.icp_errors.empty());
    }
}

TEST(IteratePt2pl, MessagesAtVerbosityTwoComeInOrder)
{
    align_test::QuietMesh quiet;
    Experiment exp;
    set_views(exp, bumpy_patch(25, 3.0f), bumpy_patch(25, 3.0f));
    exp.view2->xf = Xform::translation(0.02, -0.01, 0.03);
    exp.mode = 1;
    exp.verbosity = 2;
    exp.match_distance = 0.5f;
    float incr = 0.01f;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(exp.iterate_pt2pl(incr, true, false, true));
    std::string err = testing::internal::GetCapturedStderr();
    const char *order[] = {"Generated ",
                           "Rejected ",
                           "RMS point-to-plane error = ",
                           "sqrt covariance 1 =\n\t",
                           "\nsqrt covariance 2 =\n\t",
                           "Computed xform in ",
                           "Updated CDFs in "};
    // Each search starts where the previous text was found, so a message that is present but
    // printed too early fails as well.
    size_t at = 0;
    for (const char *m : order) {
        SCOPED_TRACE(m);
        size_t next = err.find(m, at);
        ASSERT_NE(next, std::string::npos) << err;
        at = next;
    }
    ASSERT_EQ(exp.log.icp_errors.size(), 1u);
    EXPECT_GE(incr, 0.001f);
    EXPECT_LT(std::fabs(exp.view2->xf[14]), 0.03);

    // A step that would fall below 0.0001 is raised to 0.001.
    exp.verbosity = 0;
    // Such a large goal makes any possible count of kept pairs a tiny fraction of it, so the
    // rescaled step drops far below the lower bound.
    exp.pairs_pt2pl = 100000000;
    incr = 0.01f;
    EXPECT_TRUE(exp.iterate_pt2pl(incr, false, false, false));
    EXPECT_EQ(incr, 0.001f);
}

TEST(ScaleAffine, CarriesTheMovingSpreadOntoTheFixedOne)
{
    std::vector<PtPair> scaled, same, flat;
    const Vec3 c(0.5f, -1.0f, 2.0f);
    std::vector<Vec3> d;
    for (int i = 0; i < 30; i++)
        d.push_back(Vec3(std::sin(1.3 * i), std::cos(0.7 * i), std::sin(0.4 * i + 1)));
    Vec3 mean(0, 0, 0);
    for (const Vec3 &e : d)
        mean += e / 30.0f;
    for (const Vec3 &e : d) {
        // Scaled by 2 about the centroid of the p1 points.
        scaled.push_back(PtPair(c + e, c + mean + 2.0f * (e - mean), Vec3(0, 0, 1)));
        same.push_back(PtPair(c + e, c + e, Vec3(0, 0, 1)));
        // Dropping z puts the points in one plane, so one eigenvalue of their covariance is zero,
        // and rounding may even make it slightly negative.
        Vec3 f(e[0], e[1], 0.0f);
        flat.push_back(PtPair(c + f, c + 1.5f * f, Vec3(0, 0, 1)));
    }
    for (bool affine : {false, true}) {
        SCOPED_TRACE(affine ? "affine" : "similarity");
        Xform xf;
        compute_scale_affine_xform(scaled, xf, 0, affine);
        // Landing on the partner point is demanded of the similarity fit alone; the affine run
        // leaves the loop at once.
        for (const PtPair &p : scaled) {
            if (affine)
                break;
            Vec3 q = xf * p.p2;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(q[k], p.p1[k], 1e-4f);
        }
        compute_scale_affine_xform(same, xf, 0, affine);
        EXPECT_LT(align_test::max_difference(xf, Xform()), 1e-4);
        // Coplanar pairs: eigenvalues at (or just below) zero stay finite.
        compute_scale_affine_xform(flat, xf, 0, affine);
        for (int i = 0; i < 16; i++)
            EXPECT_TRUE(std::isfinite(xf[i]));
    }
    testing::internal::CaptureStderr();
    Xform xf;
    compute_scale_affine_xform(same, xf, 2, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    compute_scale_affine_xform(same, xf, 2, true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("sqrt covariance 1 =\n\t", 0), 0u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\t'), 6);
    EXPECT_EQ(err.back(), '\n');
    // Two 19-character headings, the newline before the second, six rows of newline, tab and 33
    // characters, and the final newline: 38 + 1 + 210 + 1 = 250.
    EXPECT_EQ(err.size(), std::string("sqrt covariance 1 =").size() * 2 + 1 + 6 * (2 + 33) + 1);
}

TEST(UpdateSamplingCdfs, WeighsOverlappingVerticesAndEndsAtOne)
{
    float v[6][6] = {};
    for (int i = 0; i < 6; i++)
        v[i][i] = 1.0f;
    const float ev[6] = {1, 1, 1, 1, 1, 1};
    Experiment exp;
    exp.view1->mesh = bumpy_patch(8, 2.0f);
    exp.view2->mesh = bumpy_patch(8, 2.0f);
    for (MeshView *view : {exp.view1, exp.view2})
        view->overlap.assign(64, 1.0f);
    // One vertex without overlap must add nothing, which shows later as a flat stretch of the
    // distribution between entries 4 and 5.
    exp.view1->overlap[5] = 0.0f;
    exp.view2->xf = Xform::translation(0.1, 0, 0);
    const Vec3 c(0.2f, 0.1f, 0.0f);
    ASSERT_TRUE(exp.update_sampling_cdfs(v, ev, c, 0.5f));
    for (MeshView *view : {exp.view1, exp.view2}) {
        const std::vector<float> &cdf = view->sample_cdf;
        ASSERT_EQ(cdf.size(), 64u);
        EXPECT_EQ(cdf[63], 1.0f);
        for (int i = 1; i < 64; i++)
            EXPECT_GE(cdf[i], cdf[i - 1]);
        // C is the identity: the weight is |q x n|^2 + 1.
        const TriMesh *m = view->mesh;
        // The normals are used unrotated, which holds because one view's xf is the identity and
        // the other's a pure translation.
        auto weight = [&](int i) {
            Vec3 q = 0.5f * (view->xf * m->vertices[i] - c);
            return squared_length(cross(q, m->normals[i])) + squared_length(m->normals[i]);
        };
        float total = 0;
        for (int i = 0; i < 64; i++)
            total += view->overlap[i] * weight(i);
        // The distribution is divided by its total, so a step between neighbouring entries times
        // that total gives back the vertex's weight. The sampled indices avoid vertex 5, whose
        // step is zero.
        for (int i : {1, 20, 40}) {
            float step = (cdf[i] - cdf[i - 1]) * total;
            EXPECT_NEAR(step, weight(i), 1e-4f) << i;
        }
    }
    EXPECT_EQ(exp.view1->sample_cdf[5], exp.view1->sample_cdf[4]);

    // No weight in view 1: its message, and view 2 is left alone.
    exp.view1->overlap.assign(64, 0.0f);
    exp.view2->sample_cdf.assign(64, 0.25f);
    exp.verbosity = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(exp.update_sampling_cdfs(v, ev, c, 0.5f));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No overlap.\n");
    EXPECT_EQ(exp.view2->sample_cdf[63], 0.25f);
    // NaN weights are no weight either.
    exp.view1->overlap.assign(64, 1.0f);
    // A single NaN normal makes the whole sum NaN, and NaN compares false with everything, so the
    // check for weight must be one that NaN fails.
    exp.view1->mesh->normals[3] = Vec3(NAN, 0, 0);
    exp.verbosity = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(exp.update_sampling_cdfs(v, ev, c, 0.5f));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
