// Bounding box and the smallest enclosing sphere.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/enclosing_ball.h"
#include "mesh/point_box.h"
#include "mesh/trimesh.h"
#include "support/message_log.h"

namespace {

// Checks two ways of bounding a point set, an axis-aligned box and the smallest enclosing ball,
// both through a mesh and on the classes beneath it. The mesh tests compute a bound on first
// request, compare the whole printed message, then ask again to see that the stored result is
// reused. The ball tests pass point lists through ball_of and compare centre and radius with known
// geometry, or the radius with an exhaustive search in double precision. NaN coordinates run
// through both halves, because the box drops single coordinates while the ball drops whole points.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so the log starts afresh each time. Tests compare
// its entire text, so one extra or missing line of output fails them.
class Bounds : public ::testing::Test {
protected:
    vexlor_test::MessageLog printed;
};

// Sets vertices only, with no faces. The bounds of the new mesh are not yet valid, so the first
// need_ call does the computing.
TriMesh mesh_of(const std::vector<Vec3> &pts)
{
    TriMesh m;
    m.vertices = pts;
    return m;
}

// ---------------------------------------------------------------- box

TEST_F(Bounds, BoxOfThreePointsAndItsMessage)
{
    TriMesh m = mesh_of({Vec3(1, 5, -2), Vec3(3, 0, 0), Vec3(2, 2, 2)});
    m.need_bounding_box();
    EXPECT_TRUE(m.bounding_box.valid);
    EXPECT_EQ(printed.all(),
              "Computing bounding box... Done.\n  x = 1 .. 3, y = 0 .. 5, z = -2 .. 2\n");
    const float expected[2][3] = {{1, 0, -2}, {3, 5, 2}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m.bounding_box.min[i], expected[0][i]);
        EXPECT_EQ(m.bounding_box.max[i], expected[1][i]);
    }

    // A valid box is kept even when the vertices move.
    printed.clear();
    m.vertices[0] = Vec3(100, 100, 100);
    // A recomputation would raise the maximum x from 3 to 100 and print the message again, so the
    // two checks below tell a kept box from a new one.
    m.need_bounding_box();
    EXPECT_EQ(printed.all(), "");
    EXPECT_EQ(m.bounding_box.max[0], 3.0f);
}

TEST_F(Bounds, NothingToDoPrintsNothing)
{
    TriMesh empty;
    empty.need_bounding_box();
    empty.need_bounding_sphere();
    EXPECT_FALSE(empty.bounding_box.valid);
    EXPECT_FALSE(empty.bounding_sphere.valid);

    TriMesh m = mesh_of({Vec3(0, 0, 0), Vec3(2, 0, 0)});
    m.need_bounding_sphere();
    // Cleared after the first computation, so that only output from the second request would show.
    // With the added vertex at x = 50 a recomputed sphere would have radius 25 instead of 1.
    printed.clear();
    m.vertices.push_back(Vec3(50, 0, 0));
    m.need_bounding_sphere();
    EXPECT_EQ(printed.all(), "");
    EXPECT_EQ(m.bounding_sphere.radius, 1.0f);
}

TEST(BoundingBox, GrowNeverTakesNaN)
{
    struct Case {
        const char *name;
        std::vector<Vec3> points;
        Vec3 min, max;
    };
    // A point with some NaN coordinates still counts on its other axes. In the first case y takes
    // the values 0, 5 and -1, giving -1 .. 5, although the 5 comes from a point whose x and z are
    // NaN.
    const Case cases[] = {
        {"NaN in the middle",
         {Vec3(0, 0, 0), Vec3(kNaN, 5, kNaN), Vec3(1, -1, 2)},
         Vec3(0, -1, 0),
         Vec3(1, 5, 2)},
        {"NaN first",
         {Vec3(kNaN, 1, kNaN), Vec3(2, 3, 4), Vec3(-1, 0, 1)},
         Vec3(-1, 0, 1),
         Vec3(2, 3, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding from the first point can put NaN into the bounds themselves. In the second case
        // x starts as NaN and must then be replaced by 2 and widened by -1, ending at -1 .. 2.
        TriMesh::BoundingBox box(c.points[0]);
        for (size_t i = 1; i < c.points.size(); i++)
            EXPECT_EQ(&box.grow(c.points[i]), &box);
        EXPECT_TRUE(box.valid);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(box.min[i], c.min[i]) << i;
            EXPECT_EQ(box.max[i], c.max[i]) << i;
        }
    }

    // A box built without a point must become valid at the first grow, with that point as both
    // minimum and maximum.
    TriMesh::BoundingBox fresh;
    fresh.grow(Vec3(4, 5, 6));
    EXPECT_TRUE(fresh.valid);
    EXPECT_EQ(fresh.min[1], 5.0f);
    EXPECT_EQ(fresh.max[1], 5.0f);
}

// Equal as floats, NaN to NaN and 0 to 0 of the same sign.
bool same_float(float a, float b)
{
    // Plain == would fail for NaN against NaN and would accept 0 for -0, so both need a test of
    // their own. The signed zeros case depends on the sign check.
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

// The mesh box, the box that growing from vertex 0 gives and the shared box
// of a point set agree, NaN coordinates skipped wherever they are.  An axis
// without a number is NaN in the mesh box, empty in the shared one.
TEST_F(Bounds, BoxSkipsNaNCoordinatesWhereverTheyAre)
{
    const float inf = std::numeric_limits<float>::infinity(), n = kNaN;
    struct Case {
        const char *name;
        std::vector<Vec3> pts;
        Vec3 min, max;
    } cases[] = {
        {"x NaN at vertex 0",
         {Vec3(n, 7, 0), Vec3(1, 2, 3), Vec3(-1, 4, -5)},
         Vec3(-1, 2, -5),
         Vec3(1, 7, 3)},
        {"vertex 0 all NaN",
         {Vec3(n, n, n), Vec3(1, 2, 3), Vec3(-1, 4, -5)},
         Vec3(-1, 2, -5),
         Vec3(1, 4, 3)},
        {"NaN last",
         {Vec3(1, 2, 3), Vec3(-1, 4, -5), Vec3(9, n, -9)},
         Vec3(-1, 2, -9),
         Vec3(9, 4, 3)},
        {"y NaN everywhere", {Vec3(0, n, 1), Vec3(2, n, -1)}, Vec3(0, n, -1), Vec3(2, n, 1)},
        {"all NaN", {Vec3(n, n, n), Vec3(n, n, n)}, Vec3(n, n, n), Vec3(n, n, n)},
        {"signed zeros, the first stays",
         {Vec3(-0.0f, 0.0f, 1), Vec3(0.0f, -0.0f, 1)},
         Vec3(-0.0f, 0.0f, 1),
         Vec3(-0.0f, 0.0f, 1)},
        {"infinities", {Vec3(inf, 0, 0), Vec3(1, -inf, 0)}, Vec3(1, -inf, 0), Vec3(inf, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh m = mesh_of(c.pts);
        m.need_bounding_box();
        ASSERT_TRUE(m.bounding_box.valid);
        // Vertex 0 seeds the box and is then fed again by the loop. Growing by a point already
        // taken must change nothing, not even the sign of a zero.
        TriMesh::BoundingBox grown(c.pts[0]);
        for (const Vec3 &p : c.pts)
            grown.grow(p);
        const PointBox shared = point_box(c.pts);
        for (int a = 0; a < 3; a++) {
            SCOPED_TRACE(a);
            EXPECT_TRUE(same_float(m.bounding_box.min[a], c.min[a])) << m.bounding_box.min[a];
            EXPECT_TRUE(same_float(m.bounding_box.max[a], c.max[a])) << m.bounding_box.max[a];
            EXPECT_TRUE(same_float(grown.min[a], c.min[a]));
            EXPECT_TRUE(same_float(grown.max[a], c.max[a]));
            EXPECT_EQ(shared.has_axis(a), !std::isnan(c.min[a]));
            // A NaN in the expected minimum marks an axis on which no point has a number. There
            // the shared box must still hold its empty range, +infinity as minimum and -infinity
            // as maximum.
            EXPECT_TRUE(same_float(shared.min[a], shared.has_axis(a) ? c.min[a] : inf));
            EXPECT_TRUE(same_float(shared.max[a], shared.has_axis(a) ? c.max[a] : -inf));
        }
    }
    EXPECT_FALSE(point_box(std::vector<Vec3>{}).has_axis(0));
}

// ---------------------------------------------------------------- sphere

struct Sphere {
    double c[3];
    double r;
};

// Points must all be added before build, and the ball is read only afterwards. Give it at least
// one point: an empty ball reports a squared radius of -1, whose root is NaN.
Sphere ball_of(const std::vector<Vec3> &pts)
{
    EnclosingBall ball;
    for (const Vec3 &p : pts)
        ball.add(p);
    ball.build(true);
    Vec3 c = ball.center();
    return {{c[0], c[1], c[2]}, std::sqrt(double(ball.squared_radius()))};
}

// The tolerance is absolute and serves both centre and radius; 0 demands exact equality.
void expect_sphere(const Sphere &s, const double c[3], double r, double tolerance)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(s.c[i], c[i], tolerance) << i;
    EXPECT_NEAR(s.r, r, tolerance);
}

TEST_F(Bounds, SphereOfOneAndTwoPointsAndItsMessage)
{
    TriMesh one = mesh_of({Vec3(1.5f, -2, 3)});
    one.need_bounding_sphere();
    EXPECT_TRUE(one.bounding_sphere.valid);
    EXPECT_EQ(one.bounding_sphere.radius, 0.0f);
    EXPECT_EQ(one.bounding_sphere.center[0], 1.5f);
    EXPECT_EQ(printed.all(),
              "Computing bounding sphere... Done.\n  center = (1.5, -2, 3), radius = 0\n");

    printed.clear();
    // The points are sqrt(4 + 16 + 16) = 6 apart, so the ball has radius 3 about their midpoint.
    TriMesh two = mesh_of({Vec3(0, 0, 0), Vec3(2, 4, -4)});
    two.need_bounding_sphere();
    EXPECT_EQ(printed.all(),
              "Computing bounding sphere... Done.\n  center = (1, 2, -2), radius = 3\n");
    EXPECT_EQ(two.vertices[1][1], 4.0f); // the vertices keep their order
}

TEST(EnclosingBall, UnitCubeInEveryCornerOrder)
{
    // Starting from sorted order makes next_permutation visit all 8! = 40320 orders before it
    // returns false. Bits 0, 1 and 2 of a corner number are its x, y and z, so 5 is (1, 0, 1).
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
    const double c[3] = {0.5, 0.5, 0.5};
    int n = 0;
    do {
        std::vector<Vec3> pts;
        for (int k : order)
            pts.push_back(Vec3(k & 1, (k >> 1) & 1, (k >> 2) & 1));
        Sphere s = ball_of(pts);
        SCOPED_TRACE(n);
        expect_sphere(s, c, 0.8660254, 2e-7);
        // Stops at the first bad order instead of repeating the failure thousands of times. The
        // count is not raised for that order, so the final check fails as well.
        if (::testing::Test::HasFailure())
            break;
        n++;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(n, 40320);
}

TEST(EnclosingBall, DegenerateSets)
{
    std::vector<Vec3> copies(1000, Vec3(3, -1, 2));
    const double at[3] = {3, -1, 2};
    expect_sphere(ball_of(copies), at, 0.0, 0.0);

    // Points on a tilted circle: a coplanar set whose ball is the circle's.
    std::vector<Vec3> circle;
    const double centre[3] = {1, 2, 3}, radius = 2.5;
    for (int k = 0; k < 36; k++) {
        double t = 2.0 * M_PI * k / 36.0;
        double u = radius * std::cos(t), w = radius * std::sin(t);
        // The direction (0.6, 0, 0.8) has length 1 and is perpendicular to y, so the tilted curve
        // is a true circle of the given radius.
        circle.push_back(Vec3(centre[0] + u * 0.6, centre[1] + w, centre[2] + u * 0.8));
    }
    expect_sphere(ball_of(circle), centre, radius, 2e-6);

    // Collinear points: the ball of the two ends.
    std::vector<Vec3> line;
    for (int k = 0; k <= 20; k++)
        line.push_back(Vec3(k * 0.5f, 2.0f * k * 0.5f, -3));
    // The ends are (0, 0, -3) and (10, 20, -3), sqrt(500) apart, so the radius is half of that,
    // sqrt(125).
    const double mid[3] = {5.0, 10.0, -3};
    expect_sphere(ball_of(line), mid, std::sqrt(125.0), 1e-5);

    EnclosingBall empty;
    empty.build(true);
    EXPECT_EQ(empty.squared_radius(), -1.0f);
}

// Rings of points on one circle, as tessellated cylinders, spheres and discs
// have them: the float dependency test can let a fourth cocircular point
// into the support set, which used to leave a far smaller ball that missed
// points by more than its radius.
TEST(EnclosingBall, RingsOfCocircularPointsAreEnclosed)
{
    struct Case {
        const char *name;
        int rings, segments;
        bool cylinder; // of radius 2, rings 0.3 apart; else a unit UV sphere with poles
        // For a cylinder this is the distance from the middle of the axis to an end ring: 4 rings
        // span 0.9, so half the height is 0.45 and the radius sqrt(4 + 0.45 * 0.45).
        double radius;
    } cases[] = {
        {"circle of 229", 1, 229, true, 2.0},
        {"circle of 177", 1, 177, true, 2.0},
        {"cylinder 4 x 45", 4, 45, true, std::sqrt(4.0 + 0.45 * 0.45)},
        {"cylinder 9 x 31", 9, 31, true, std::sqrt(4.0 + 1.2 * 1.2)},
        {"uv sphere 8 x 59", 8, 59, false, 1.0},
        {"uv sphere 15 x 3", 15, 3, false, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> pts;
        // A sphere skips i = 0, where the ring would shrink to repeated copies of the pole. The
        // poles are added once each below, so 8 x 59 gives 7 * 59 + 2 = 415 points.
        for (int i = c.cylinder ? 0 : 1; i < c.rings; i++) {
            const double phi = M_PI * i / c.rings;
            const double ring = c.cylinder ? 2.0 : std::sin(phi);
            const double height = c.cylinder ? 0.3 * i : std::cos(phi);
            for (int k = 0; k < c.segments; k++) {
                const double t = 2.0 * M_PI * k / c.segments;
                pts.push_back(Vec3(ring * std::cos(t), ring * std::sin(t), height));
            }
        }
        if (!c.cylinder) {
            pts.push_back(Vec3(0, 0, 1));
            pts.push_back(Vec3(0, 0, -1));
        }
        const Sphere s = ball_of(pts);
        const double centre[3] = {0.0, 0.0, c.cylinder ? 0.15 * (c.rings - 1) : 0.0};
        expect_sphere(s, centre, c.radius, 1e-5);
        double farthest = 0.0;
        for (const Vec3 &p : pts) {
            double d2 = 0.0;
            for (int k = 0; k < 3; k++)
                d2 += (p[k] - s.c[k]) * (p[k] - s.c[k]);
            farthest = std::max(farthest, std::sqrt(d2));
        }
        // Distances are taken from the computed centre, not the ideal one, so this tests the ball
        // as returned: its own radius must reach every point.
        EXPECT_LE(farthest, s.r * (1.0 + 1e-6));
    }
}

// Brute force: the smallest of the balls through 2, 3 or 4 of the points
// that encloses them all, in double.
bool circumsphere(const std::vector<const Vec3 *> &s, double c[3], double &r2)
{
    double p[4][3];
    for (size_t i = 0; i < s.size(); i++)
        for (int k = 0; k < 3; k++)
            p[i][k] = (*s[i])[k];
    auto sub = [](const double *x, const double *y, double *o) {
        for (int k = 0; k < 3; k++)
            o[k] = x[k] - y[k];
    };
    auto dotd = [](const double *x, const double *y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    auto crossd = [](const double *x, const double *y, double *o) {
        o[0] = x[1] * y[2] - x[2] * y[1];
        o[1] = x[2] * y[0] - x[0] * y[2];
        o[2] = x[0] * y[1] - x[1] * y[0];
    };
    double u[3], v[3], w[3];
    if (s.size() == 2) {
        for (int k = 0; k < 3; k++)
            c[k] = 0.5 * (p[0][k] + p[1][k]);
    } else if (s.size() == 3) {
        sub(p[1], p[0], u);
        sub(p[2], p[0], v);
        double n[3], a[3], b[3];
        crossd(u, v, n);
        double nn = dotd(n, n);
        // The squared length of the normal is near zero for collinear points, which have no circle
        // through them and would make the division below blow up.
        if (nn < 1e-12)
            return false;
        crossd(n, u, a);
        crossd(v, n, b);
        // With u = (2, 0, 0) and v = (0, 2, 0), nn is 16 and the sum is (32, 32, 0), so the centre
        // lies (1, 1, 0) from the first point.
        for (int k = 0; k < 3; k++)
            c[k] = p[0][k] + (dotd(v, v) * a[k] + dotd(u, u) * b[k]) / (2.0 * nn);
    } else {
        sub(p[1], p[0], u);
        sub(p[2], p[0], v);
        sub(p[3], p[0], w);
        double vw[3], wu[3], uv[3];
        crossd(v, w, vw);
        crossd(w, u, wu);
        crossd(u, v, uv);
        double det = 2.0 * dotd(u, vw);
        // The determinant vanishes for coplanar points. Skipping them loses nothing, since the
        // smallest ball of a flat set is already fixed by two or three of its points.
        if (std::fabs(det) < 1e-9)
            return false;
        for (int k = 0; k < 3; k++)
            c[k] = p[0][k] + (dotd(u, u) * vw[k] + dotd(v, v) * wu[k] + dotd(w, w) * uv[k]) / det;
    }
    double d[3];
    sub(p[0], c, d);
    r2 = dotd(d, d);
    return true;
}

// The smallest enclosing ball is fixed by at most four points on its surface, so trying every
// pair, triple and quadruple must meet it. With fewer than two points there is no candidate and
// 1e300 comes back.
double brute_force_radius(const std::vector<Vec3> &pts)
{
    const int n = int(pts.size());
    double best = 1e300;
    std::vector<const Vec3 *> s;
    // Reads the candidate points from s by reference, so s must be filled before each call. Balls
    // no smaller than the best are dropped before the costlier scan over all points.
    auto consider = [&]() {
        double c[3], r2;
        if (!circumsphere(s, c, r2) || std::sqrt(r2) >= best)
            return;
        for (const Vec3 &p : pts) {
            double d2 = 0.0;
            for (int k = 0; k < 3; k++)
                d2 += (p[k] - c[k]) * (p[k] - c[k]);
            // The slack lets the defining points pass although rounding may place them just
            // outside their own ball.
            if (std::sqrt(d2) > std::sqrt(r2) * (1.0 + 1e-9) + 1e-12)
                return;
        }
        best = std::sqrt(r2);
    };
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++) {
            s = {&pts[a], &pts[b]};
            consider();
            for (int c = b + 1; c < n; c++) {
                s = {&pts[a], &pts[b], &pts[c]};
                consider();
                for (int d = c + 1; d < n; d++) {
                    s = {&pts[a], &pts[b], &pts[c], &pts[d]};
                    consider();
                }
            }
        }
    return best;
}

TEST(EnclosingBall, MatchesBruteForceOnRandomSets)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 60; trial++) {
        SCOPED_TRACE(trial);
        // Sizes run from 3 to 12, small enough for the search: 12 points give 66 + 220 + 495 = 781
        // candidates.
        const int n = 3 + trial % 10;
        std::vector<Vec3> pts;
        for (int i = 0; i < n; i++) {
            // Every third set is flattened onto a plane.
            float z = trial % 3 == 0 ? 0.25f : u(rng);
            pts.push_back(Vec3(u(rng) * 10, u(rng) * 3, z));
        }
        Sphere s = ball_of(pts);
        EXPECT_NEAR(s.r, brute_force_radius(pts), 2e-5 * (1.0 + s.r));
        for (const Vec3 &p : pts) {
            double d2 = 0.0;
            for (int k = 0; k < 3; k++)
                d2 += (p[k] - s.c[k]) * (p[k] - s.c[k]);
            EXPECT_LE(std::sqrt(d2), s.r * (1.0 + 1e-5));
        }
    }
}

TEST_F(Bounds, SphereIgnoresNaNVertices)
{
    // Only the points at x = -1 and x = 1 are complete, which gives radius 1 about the origin.
    TriMesh m = mesh_of({Vec3(kNaN, 0, 0), Vec3(-1, 0, 0), Vec3(0, kNaN, kNaN), Vec3(1, 0, 0)});
    m.need_bounding_sphere();
    EXPECT_TRUE(m.bounding_sphere.valid);
    EXPECT_EQ(m.bounding_sphere.radius, 1.0f);
    EXPECT_EQ(m.bounding_sphere.center[0], 0.0f);

    // With no complete vertex left the sphere must still become valid, with radius 0, rather than
    // keep the -1 of an empty ball.
    TriMesh all_nan = mesh_of({Vec3(kNaN, kNaN, kNaN), Vec3(kNaN, 1, 2)});
    all_nan.need_bounding_sphere();
    EXPECT_TRUE(all_nan.bounding_sphere.valid);
    EXPECT_EQ(all_nan.bounding_sphere.radius, 0.0f);
}

TEST(EnclosingBallBasis, PushRejectsDependentPoints)
{
    EnclosingBall::Basis b;
    EXPECT_EQ(b.squared_radius(), -1.0f);
    EXPECT_EQ(b.size(), 0);
    ASSERT_TRUE(b.push(Vec3(0, 0, 0)));
    ASSERT_TRUE(b.push(Vec3(2, 0, 0)));
    EXPECT_EQ(b.squared_radius(), 1.0f);
    EXPECT_EQ(b.center()[0], 1.0f);
    // A repeat of a support point is affinely dependent.
    EXPECT_FALSE(b.push(Vec3(2, 0, 0)));
    EXPECT_EQ(b.size(), 2);
    // Between the two support points, so collinear with them and refused like the repeat.
    EXPECT_FALSE(b.push(Vec3(1, 0, 0)));
    // Already on the current sphere, at distance 1 from (1, 0, 0), but off the line, so it joins
    // the support and the radius stays the same.
    ASSERT_TRUE(b.push(Vec3(1, 1, 0)));
    EXPECT_EQ(b.squared_radius(), 1.0f);
    // The sign tells outside from inside: the squared distance from the centre is 2.25 here and
    // 0.25 on the next line, against a squared radius of 1.
    EXPECT_GT(b.excess(Vec3(1, 0, 1.5f)), 0.0f);
    EXPECT_LT(b.excess(Vec3(1, 0, 0.5f)), 0.0f);
    // Out of the plane of the first three, so it is independent and becomes the fourth and last
    // support point.
    ASSERT_TRUE(b.push(Vec3(1, 0, 1)));
    EXPECT_FALSE(b.push(Vec3(5, 5, 5))); // full
    b.pop();
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(b.squared_radius(), 1.0f); // pop keeps the ball
}

} // namespace
