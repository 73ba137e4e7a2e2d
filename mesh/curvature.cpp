// Frame rotation, tensor re-projection and diagonalisation of a 2x2
// curvature tensor (one Jacobi rotation).
#include "mesh/curvature.h"

#include <cmath>
#include <utility>

// The axis component stays fixed while the part along the old normal's lean towards new_norm turns
// with it. For u = (1,0,0), v = (0,1,0) and new_norm = (1,0,0), ndot is 0, u becomes (0,0,-1) and
// v stays, so u x v is (1,0,0). The inputs must be unit length, as ndot is used as a cosine.
void rotate_frame(const Vec3 &old_u, const Vec3 &old_v, const Vec3 &new_norm, Vec3 &new_u,
                  Vec3 &new_v)
{
    Vec3 u = old_u, v = old_v;
    const Vec3 n = new_norm;
    const Vec3 old_norm = cross(u, v);
    const float ndot = dot(old_norm, n);
    // At -1 the divisor 1 + ndot below would be zero.
    if (ndot <= -1.0f) {
        new_u = -u;
        new_v = -v;
        return;
    }
    const Vec3 perp_old = n - ndot * old_norm;
    const Vec3 dperp = (old_norm + n) * (1.0f / (1.0f + ndot));
    u -= dperp * dot(u, perp_old);
    v -= dperp * dot(v, perp_old);
    new_u = u;
    new_v = v;
}

namespace {

// Coordinates of the new frame, turned into the old frame's plane, in the
// old frame: r_u = (x1, y1), r_v = (x2, y2).
struct FrameChange {
    float x1, y1, x2, y2;
};

FrameChange frame_change(const Vec3 &old_u, const Vec3 &old_v, const Vec3 &new_u, const Vec3 &new_v)
{
    Vec3 r_u, r_v;
    // The new frame is turned onto the old normal, so the four dot products describe it fully,
    // with no part out of the plane.
    rotate_frame(new_u, new_v, cross(old_u, old_v), r_u, r_v);
    return {dot(r_u, old_u), dot(r_u, old_v), dot(r_v, old_u), dot(r_v, old_v)};
}

} // namespace

void project_curvature(const Vec3 &old_u, const Vec3 &old_v, float old_ku, float old_kuv,
                       float old_kv, const Vec3 &new_u, const Vec3 &new_v, float &new_ku,
                       float &new_kuv, float &new_kv)
{
    const FrameChange f = frame_change(old_u, old_v, new_u, new_v);
    const float ku = old_ku, kuv = old_kuv, kv = old_kv;
    const float x1 = f.x1, y1 = f.y1, x2 = f.x2, y2 = f.y2;
    // Each entry is the tensor applied to a pair of r_u and r_v. A quarter turn, r_u = (0,1) and
    // r_v = (-1,0), gives (kv, -kuv, ku).
    new_ku = ku * x1 * x1 + kuv * (2.0f * x1 * y1) + kv * y1 * y1;
    new_kuv = ku * x1 * x2 + kuv * (x1 * y2 + x2 * y1) + kv * y1 * y2;
    new_kv = ku * x2 * x2 + kuv * (2.0f * x2 * y2) + kv * y2 * y2;
}

void project_dcurv(const Vec3 &old_u, const Vec3 &old_v, const Vec4 &old_dcurv, const Vec3 &new_u,
                   const Vec3 &new_v, Vec4 &new_dcurv)
{
    const FrameChange f = frame_change(old_u, old_v, new_u, new_v);
    // Copied because new_dcurv may be old_dcurv, whose entries the later sums still need.
    const float a = old_dcurv[0], b = old_dcurv[1], c = old_dcurv[2], d = old_dcurv[3];
    const float x1 = f.x1, y1 = f.y1, x2 = f.x2, y2 = f.y2;
    // The tensor is a symmetric cubic form, so entry i takes r_v i times and r_u for the rest; the
    // factors 2 and 3 count equal mixed terms. The same quarter turn gives (d, -c, b, -a).
    new_dcurv[0] = a * x1 * x1 * x1 + b * (3.0f * x1 * x1 * y1) + c * (3.0f * x1 * y1 * y1) +
                   d * y1 * y1 * y1;
    new_dcurv[1] = a * x1 * x1 * x2 + b * (x1 * x1 * y2 + 2.0f * x1 * x2 * y1) +
                   c * (x2 * y1 * y1 + 2.0f * x1 * y1 * y2) + d * y1 * y1 * y2;
    new_dcurv[2] = a * x1 * x2 * x2 + b * (x2 * x2 * y1 + 2.0f * x1 * x2 * y2) +
                   c * (x1 * y2 * y2 + 2.0f * x2 * y1 * y2) + d * y1 * y2 * y2;
    new_dcurv[3] = a * x2 * x2 * x2 + b * (3.0f * x2 * x2 * y2) + c * (3.0f * x2 * y2 * y2) +
                   d * y2 * y2 * y2;
}

void diagonalize_curvature(const Vec3 &old_u, const Vec3 &old_v, float ku, float kuv, float kv,
                           const Vec3 &new_norm, Vec3 &pdir1, Vec3 &pdir2, float &k1, float &k2)
{
    // Everything is read into locals first: the outputs may alias the inputs.
    const Vec3 n = new_norm;
    Vec3 r_u, r_v;
    rotate_frame(old_u, old_v, n, r_u, r_v);

    float c = 1.0f, s = 0.0f, tt = 0.0f;
    // A zero kuv is already diagonal and would divide by zero, so the identity rotation stays.
    if (kuv != 0.0f) {
        // The rotation that zeroes the mixed term.
        const float h = 0.5f * (kv - ku) / kuv;
        // tt is the smaller root of t*t + 2*h*t - 1 = 0, at most 45 degrees of turn; matching the
        // root's sign to h avoids cancellation. With (ku, kuv, kv) = (1, 2, 1), h is 0 and tt is
        // 1, giving c1 = -1 and c2 = 3.
        tt = (h < 0.0f) ? 1.0f / (h - std::sqrt(1.0f + h * h))
                        : 1.0f / (h + std::sqrt(1.0f + h * h));
        c = 1.0f / std::sqrt(1.0f + tt * tt);
        s = tt * c;
    }
    float c1 = ku - tt * kuv;
    float c2 = kv + tt * kuv;

    Vec3 d1;
    if (std::fabs(c1) >= std::fabs(c2)) {
        d1 = c * r_u - s * r_v;
    } else {
        // Values and direction must switch together: in that example k1 becomes 3, along r_u +
        // r_v.
        std::swap(c1, c2);
        d1 = s * r_u + c * r_v;
    }
    pdir1 = d1;
    pdir2 = cross(n, d1);
    k1 = c1;
    k2 = c2;
}
