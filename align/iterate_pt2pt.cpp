// Point-to-point ICP iteration: centroid translation plus a linearised
// rotation about the moving centroid, from the normal equations
// sum(|q|^2 I - q q^T) w = sum(q x d), solved by LDL^T.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "align/experiment.h"
#include "align/icp_detail.h"
#include "mesh/linalg.h"

bool Experiment::iterate_pt2pt(float &incr, bool translation_only)
{
    std::vector<PtPair> pairs;
    Timestamp t2;
    // (3 x 1.482602218505602)^2: three robust standard deviations, squared.
    const float thr = collect_pairs(incr, pairs, 19.782983779907227f, t2);
    const size_t kept = pairs.size();
    const size_t least = translation_only ? 1 : size_t(std::max(min_pairs, 1));
    if (kept < least) {
        if (verbosity != 0)
            fprintf(stderr, "Too few point pairs1.\n");
        return true;
    }

    incr = incr * (float(kept) / float(pairs_pt2pt));
    shrink_match_distance(thr);

    Vec3 c1(0, 0, 0), c2(0, 0, 0);
    for (const PtPair &p : pairs) {
        c1 += p.p1;
        c2 += p.p2;
    }
    const float fkept = float(kept);
    c1 /= fkept;
    c2 /= fkept;
    Xform motion = Xform::translation(c1 - c2);

    // Only the diagonal and upper triangle are used by the factorisation.
    double a[3][3] = {}, b[3] = {}, sum = 0.0;
    for (const PtPair &p : pairs) {
        Vec3 d = p.p1 - p.p2;
        Vec3 q = p.p2 - c2;
        Vec3 qxd = cross(q, d);
        for (int k = 0; k < 3; k++)
            b[k] += qxd[k];
        a[0][0] += q[1] * q[1] + q[2] * q[2];
        a[1][1] += q[2] * q[2] + q[0] * q[0];
        a[2][2] += q[1] * q[1] + q[0] * q[0];
        a[0][1] -= q[0] * q[1];
        a[0][2] -= q[0] * q[2];
        a[1][2] -= q[1] * q[2];
        sum += squared_length(d);
    }

    const float error = float(std::sqrt(sum / double(kept)));
    if (float *field = mode_error())
        *field = error;
    if (verbosity > 1)
        fprintf(stderr, "RMS point-to-point error = %f\n", error);

    double rdiag[3];
    // A system that is not positive definite (points on one line through
    // the centroid) keeps the centroid translation alone.
    if (!translation_only && ldl_decompose(a, rdiag)) {
        ldl_solve(a, rdiag, b, b);
        motion = Xform::translation(c1) * Xform::rotation(b[0], 1, 0, 0) *
                 Xform::rotation(b[1], 0, 1, 0) * Xform::rotation(b[2], 0, 0, 1) *
                 Xform::translation(-c2);
    }
    icp_detail::apply_motion(motion, view2->xf);
    Timestamp t3 = now();
    if (verbosity > 1)
        fprintf(stderr, "Computed xform in %.2f msec.\n", seconds_between(t3, t2) * 1000.0);

    if (std::vector<float> *errors = mode_log())
        errors->push_back(error);
    return true;
}
