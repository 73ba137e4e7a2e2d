// Tangent frames and the projection and diagonalisation of curvature
// tensors.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "mesh/curvature.h"

namespace {

void expect_vec(const Vec3 &got, const Vec3 &want, float tolerance)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

Vec3 unit(Vec3 v)
{
    normalize(v);
    return v;
}

// The frame (u, v) turned by angle a within its own plane.
void turn(const Vec3 &u, const Vec3 &v, float a, Vec3 &ru, Vec3 &rv)
{
    const float c = std::cos(a), s = std::sin(a);
    ru = c * u + s * v;
    rv = c * v - s * u;
}

const Vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

TEST(RotateFrame, TurnsTheNormalByTheSmallestRotation)
{
    const Vec3 normals[] = {
        Z, unit(Vec3(0, 1, 1)), unit(Vec3(1, -2, 0.5f)), unit(Vec3(0.1f, 0, -1)), X,
    };
    for (const Vec3 &n : normals) {
        SCOPED_TRACE(::testing::Message() << n[0] << " " << n[1] << " " << n[2]);
        Vec3 u, v;
        rotate_frame(X, Y, n, u, v);
        // Rounding grows as the normals approach opposite directions.
        const float tol = 2e-6f / (1.0f + n[2]);
        EXPECT_NEAR(dot(u, v), 0.0f, tol);
        EXPECT_NEAR(length(u), 1.0f, tol);
        EXPECT_NEAR(length(v), 1.0f, tol);
        expect_vec(cross(u, v), n, tol);
        // The rotation axis z x n is left where it is.
        Vec3 axis = cross(Z, n);
        if (length(axis) > 1e-3f) {
            normalize(axis);
            EXPECT_NEAR(dot(u, axis), dot(X, axis), tol);
            EXPECT_NEAR(dot(v, axis), dot(Y, axis), tol);
        }
    }

    Vec3 u, v;
    rotate_frame(X, Y, -Z, u, v); // opposite normal: both vectors flip
    expect_vec(u, -X, 0.0f);
    expect_vec(v, -Y, 0.0f);

    // In place.
    u = X;
    v = Y;
    rotate_frame(u, v, unit(Vec3(1, 1, 1)), u, v);
    expect_vec(cross(u, v), unit(Vec3(1, 1, 1)), 1e-6f);
}

TEST(ProjectCurvature, RotationWithinThePlane)
{
    const float k1 = 2.0f, k2 = -0.5f;
    for (float a : {0.0f, 0.3f, 1.0f, 1.5707964f, 2.5f, 3.1415927f, -0.7f}) {
        SCOPED_TRACE(a);
        Vec3 nu, nv;
        turn(X, Y, a, nu, nv);
        float ku, kuv, kv;
        project_curvature(X, Y, k1, 0.0f, k2, nu, nv, ku, kuv, kv);
        const float c = std::cos(a), s = std::sin(a);
        EXPECT_NEAR(ku, k1 * c * c + k2 * s * s, 1e-6f);
        EXPECT_NEAR(kuv, (k2 - k1) * s * c, 1e-6f);
        EXPECT_NEAR(kv, k1 * s * s + k2 * c * c, 1e-6f);

        // Back again gives the tensor we started from.
        float bu, buv, bv;
        project_curvature(nu, nv, ku, kuv, kv, X, Y, bu, buv, bv);
        EXPECT_NEAR(bu, k1, 1e-5f);
        EXPECT_NEAR(buv, 0.0f, 1e-5f);
        EXPECT_NEAR(bv, k2, 1e-5f);
    }
}

TEST(ProjectCurvature, TiltedTargetFrameIsTurnedIntoThePlaneFirst)
{
    // A frame of another plane that shares the x axis: after turning it into
    // the xy plane it is (x, y) again, so the tensor is unchanged.
    Vec3 tu = X, tv = unit(Vec3(0, 1, 1));
    float ku, kuv, kv;
    project_curvature(X, Y, 1.5f, 0.25f, -1.0f, tu, tv, ku, kuv, kv);
    EXPECT_NEAR(ku, 1.5f, 1e-6f);
    EXPECT_NEAR(kuv, 0.25f, 1e-6f);
    EXPECT_NEAR(kv, -1.0f, 1e-6f);
}

TEST(ProjectDcurv, ReversalQuarterTurnAndCubicForm)
{
    const Vec4 d(0.5f, -1.0f, 2.0f, 0.25f);
    struct Case {
        float angle;
        Vec4 want;
    };
    const Case cases[] = {
        {0.0f, d},
        {3.1415927f, Vec4(-0.5f, 1.0f, -2.0f, -0.25f)}, // reversed frame negates all
        {1.5707964f, Vec4(0.25f, -2.0f, -1.0f, -0.5f)}, // u' = v, v' = -u
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        Vec3 nu, nv;
        turn(X, Y, c.angle, nu, nv);
        Vec4 out;
        project_dcurv(X, Y, d, nu, nv, out);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(out[i], c.want[i], 1e-6f) << i;
    }

    // The first coefficient is the cubic form a u^3 + 3b u^2 v + 3c u v^2 + d v^3
    // along the new first direction.
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int k = 0; k < 20; k++) {
        const float a = angle(rng), cs = std::cos(a), sn = std::sin(a);
        Vec3 nu, nv;
        turn(X, Y, a, nu, nv);
        Vec4 out;
        project_dcurv(X, Y, d, nu, nv, out);
        const float cubic = d[0] * cs * cs * cs + 3 * d[1] * cs * cs * sn +
                            3 * d[2] * cs * sn * sn + d[3] * sn * sn * sn;
        EXPECT_NEAR(out[0], cubic, 1e-5f) << a;
    }
}

TEST(DiagonalizeCurvature, EigenpairsOfTheTensor)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int k = 0; k < 100; k++) {
        SCOPED_TRACE(k);
        const float ku = u(rng), kuv = u(rng), kv = u(rng);
        Vec3 p1, p2;
        float k1, k2;
        diagonalize_curvature(X, Y, ku, kuv, kv, Z, p1, p2, k1, k2);
        EXPECT_GE(std::fabs(k1), std::fabs(k2));
        EXPECT_NEAR(k1 + k2, ku + kv, 1e-5f);
        EXPECT_NEAR(k1 * k2, ku * kv - kuv * kuv, 1e-4f);
        // [ku kuv; kuv kv] p1 = k1 p1, and p2 = z x p1.
        EXPECT_NEAR(ku * p1[0] + kuv * p1[1], k1 * p1[0], 1e-5f);
        EXPECT_NEAR(kuv * p1[0] + kv * p1[1], k1 * p1[1], 1e-5f);
        EXPECT_NEAR(length(p1), 1.0f, 1e-6f);
        expect_vec(p2, cross(Z, p1), 0.0f);
    }
}

TEST(DiagonalizeCurvature, DiagonalTensorsAndTies)
{
    struct Case {
        const char *name;
        float ku, kv;
        float k1, k2;
        Vec3 pdir1;
    };
    const Case cases[] = {
        {"larger first", 3, 1, 3, 1, X},
        {"larger second is exchanged", 1, -3, -3, 1, Y},
        {"equal magnitudes keep the order", 1, -1, 1, -1, X},
        {"equal magnitudes, negative first", -2, 2, -2, 2, X},
        {"zero tensor", 0, 0, 0, 0, X},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 p1, p2;
        float k1, k2;
        diagonalize_curvature(X, Y, c.ku, 0.0f, c.kv, Z, p1, p2, k1, k2);
        EXPECT_EQ(k1, c.k1);
        EXPECT_EQ(k2, c.k2);
        expect_vec(p1, c.pdir1, 0.0f);
        expect_vec(p2, cross(Z, c.pdir1), 0.0f);
    }
}

TEST(DiagonalizeCurvature, OutputsMayBeTheInputs)
{
    const Vec3 n = unit(Vec3(0.2f, -0.3f, 1));
    const float cases[][3] = {{0.7f, 0.4f, -1.2f}, {-2, 0.1f, 0.5f}, {1, 0, 3}, {0.5f, -2, 0.5f}};
    for (const auto &t : cases) {
        SCOPED_TRACE(::testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        Vec3 p1, p2;
        float k1, k2;
        diagonalize_curvature(X, Y, t[0], t[1], t[2], n, p1, p2, k1, k2);

        Vec3 u = X, v = Y;
        float ku = t[0], kv = t[2];
        diagonalize_curvature(u, v, ku, t[1], kv, n, u, v, ku, kv);
        expect_vec(u, p1, 0.0f);
        expect_vec(v, p2, 0.0f);
        EXPECT_EQ(ku, k1);
        EXPECT_EQ(kv, k2);
    }
}

} // namespace
