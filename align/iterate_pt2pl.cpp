// Point-to-plane ICP iteration: the scaled, linearised 6x6 normal system of
// sum((d . n) - (q x n) . w - n . t)^2, solved through its eigen-
// decomposition with directions of too small an eigenvalue left out, the
// solved rotation taken as the sines of three axis rotations.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "align/experiment.h"
#include "align/icp_detail.h"
#include "mesh/linalg.h"

bool Experiment::iterate_pt2pl(float &incr, bool update_cdfs, bool scale, bool affine)
{
    std::vector<PtPair> pairs;
    Timestamp t2;
    // The factor applies to squared distances, so pairs up to 2.5 times the median distance
    // survive: a median square of 4 gives a threshold of 25, or distance 5 against 2.
    const float thr = collect_pairs(incr, pairs, 6.25f, t2);
    const size_t kept = pairs.size();
    // At least one pair is required even if min_pairs is 0, because the system below divides by
    // the pair count.
    if (kept < size_t(std::max(min_pairs, 1))) {
        if (verbosity != 0)
            fprintf(stderr, "Too few point pairs2.\n");
        return true;
    }

    // Steers the next iteration towards the desired count: with 250 pairs kept of 500 wanted, the
    // step halves and twice as many samples are drawn. The floor stops a run of poor yields from
    // shrinking the step without limit.
    incr = incr * (float(kept) / float(pairs_pt2pl));
    if (double(incr) < 0.0001)
        incr = 0.001f;
    shrink_match_distance(thr);

    float a[6][6], eigenvalues[6], b[6], s, error;
    Vec3 c;
    build_pt2pl_system(pairs, a, eigenvalues, b, c, s, error);
    if (float *field = mode_error())
        *field = error;
    if (verbosity > 1) {
        fprintf(stderr, "RMS point-to-plane error = %f\n", error);
        for (int i = 0; i < 5; i++)
            if (eigenvalues[i] < double(eigenvalues[5]) * double(eigen_ratio))
                fprintf(stderr, "Small eigenvalue %f (largest is %f)\n", eigenvalues[i],
                        eigenvalues[5]);
    }

    Xform motion;
    compute_pt2pl_xform(a, eigenvalues, b, c, s, motion);
    icp_detail::apply_motion(motion, view2->xf);
    if (scale || affine) {
        // The pairs still hold the positions from before the rigid motion, so they are moved
        // first; the scale or affine fit then covers only what that motion left over.
        for (PtPair &p : pairs)
            p.p2 = motion * p.p2;
        compute_scale_affine_xform(pairs, motion, verbosity, affine);
        icp_detail::apply_motion(motion, view2->xf);
    }
    Timestamp t3 = now();
    if (verbosity > 1)
        fprintf(stderr, "Computed xform in %.2f msec.\n", seconds_between(t3, t2) * 1000.0);

    if (update_cdfs) {
        // By now a holds the eigenvectors, not the normal matrix, as build_pt2pl_system()
        // decomposed it in place.
        if (!update_sampling_cdfs(a, eigenvalues, c, s))
            return false;
        Timestamp t4 = now();
        if (verbosity > 1)
            fprintf(stderr, "Updated CDFs in %.2f msec.\n", seconds_between(t4, t3) * 1000.0);
    }
    return true;
}

void Experiment::build_pt2pl_system(const std::vector<PtPair> &pairs, float a[6][6],
                                    float eigenvalues[6], float b[6], Vec3 &centroid,
                                    float &scale_factor, float &error)
{
    const float m = float(pairs.size());
    Vec3 c(0, 0, 0);
    for (const PtPair &p : pairs)
        c += p.p2;
    c /= m;

    float sum = 0.0f;
    for (const PtPair &p : pairs)
        sum += squared_distance(c, p.p2);
    const float mean2 = sum / m;
    // s is one over the RMS distance from the centroid, so a spread of 10 gives 0.1. This brings
    // the rotation terms to a size comparable with the unit normals of the translation terms,
    // which the eigenvalue cut relies on.
    float s = 1.0f / std::sqrt(mean2);
    // Moving points that all coincide have no spread to scale by.
    if (!(mean2 > 0.0f) || !std::isfinite(s))
        s = 1.0f;

    for (int i = 0; i < 6; i++) {
        b[i] = 0.0f;
        for (int j = 0; j < 6; j++)
            a[i][j] = 0.0f;
    }
    float e = 0.0f;
    for (const PtPair &p : pairs) {
        const Vec3 &n = p.norm1;
        const float r = s * dot(p.p1 - p.p2, n);
        const Vec3 q = s * (p.p2 - c);
        const Vec3 w = cross(q, n);
        e += r * r;
        // Rotation comes first, then translation; compute_pt2pl_xform() reads the solution in the
        // same order.
        const float v[6] = {w[0], w[1], w[2], n[0], n[1], n[2]};
        for (int i = 0; i < 6; i++) {
            b[i] += v[i] * r;
            for (int j = 0; j < 6; j++)
                a[i][j] += v[i] * v[j];
        }
    }
    // The residuals were scaled by s, so dividing by it returns the error to mesh units.
    e = std::sqrt(e / m) / s;

    eigen_decompose(a, eigenvalues);
    centroid = c;
    scale_factor = s;
    error = e;
    if (std::vector<float> *errors = mode_log())
        errors->push_back(e);
}

void Experiment::compute_pt2pl_xform(const float v[6][6], const float eigenvalues[6],
                                     const float b[6], const Vec3 &centroid, float scale_factor,
                                     Xform &xf)
{
    const double lim = double(eigen_ratio) * double(eigenvalues[5]);
    float inv[6];
    // A weight of 0 leaves that direction out of the motion. With a largest eigenvalue of 200 and
    // a ratio of 0.01, anything below 2 is dropped. The second test also catches zero, negative
    // and NaN values, which must not be inverted.
    for (int k = 0; k < 6; k++)
        inv[k] = (eigenvalues[k] < lim || !(eigenvalues[k] > 0.0f)) ? 0.0f : 1.0f / eigenvalues[k];
    float x[6];
    eigen_multiply(v, inv, b, x);

    double sn[3], cs[3];
    for (int k = 0; k < 3; k++) {
        float sk = x[k];
        // The solved value is used as a sine; beyond 1 in size it would make the square root below
        // NaN.
        if (sk < -1.0f)
            sk = -1.0f;
        if (sk > 1.0f)
            sk = 1.0f;
        sn[k] = sk;
        cs[k] = std::sqrt(1.0f - sk * sk);
    }
    const double s0 = sn[0], s1 = sn[1], s2 = sn[2], c0 = cs[0], c1 = cs[1], c2 = cs[2];
    // The matrix is stored by columns and equals the x rotation times the y rotation times the z
    // rotation, so z acts first.
    xf[0] = c1 * c2;
    xf[1] = s0 * s1 * c2 + c0 * s2;
    xf[2] = s0 * s2 - c0 * s1 * c2;
    xf[3] = 0;
    xf[4] = -c1 * s2;
    xf[5] = c0 * c2 - s0 * s1 * s2;
    xf[6] = s0 * c2 + c0 * s1 * s2;
    xf[7] = 0;
    xf[8] = s1;
    xf[9] = -s0 * c1;
    xf[10] = c0 * c1;
    xf[11] = 0;
    for (int i = 0; i < 3; i++) {
        double rc = xf[i] * centroid[0] + xf[4 + i] * centroid[1] + xf[8 + i] * centroid[2];
        // Undoes the scaling of the translation and makes the rotation turn about the centroid: a
        // solved 0.5 with s = 0.1 moves the centroid by 5.
        xf[12 + i] = double(x[3 + i]) / double(scale_factor) + centroid[i] - rc;
    }
    xf[15] = 1;
}
