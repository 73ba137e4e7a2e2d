// Scale and affine step: a similarity (trace ratio) or an affine map
// S1 S2^-1 built from the square roots of the two covariance matrices, about
// the common centroid of all pair points.
#include <cmath>
#include <cstdio>

#include "align/experiment.h"
#include "mesh/linalg.h"

namespace {

// The transform whose upper-left 3x3 block is s, without translation.
Xform linear_part(const float s[3][3])
{
    Xform xf;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            xf[i + 4 * j] = s[i][j];
    return xf;
}

// Float eigenvalues of a rank-deficient spread can come out just below 0.
inline float non_negative(float x) { return x > 0.0f ? x : 0.0f; }

// The matrix square root of spread / m from its eigen-decomposition.
void sqrt_covariance(const float v[3][3], float d[3], float m, float s[3][3])
{
    for (int i = 0; i < 3; i++)
        d[i] = std::sqrt(non_negative(d[i]) / m);
    for (int r = 0; r < 3; r++) {
        float e[3] = {0, 0, 0};
        e[r] = 1.0f;
        eigen_multiply(v, d, e, s[r]);
    }
}

void print_matrix(const char *heading, const float s[3][3])
{
    fprintf(stderr, "%s", heading);
    for (int r = 0; r < 3; r++) {
        fprintf(stderr, "\n\t");
        for (int j = 0; j < 3; j++)
            fprintf(stderr, "%10.3f ", s[r][j]);
    }
}

} // namespace

void compute_scale_affine_xform(const std::vector<PtPair> &pairs, Xform &xf, int verbosity,
                                bool affine)
{
    xf = Xform();
    if (pairs.empty())
        return;
    const float m = float(pairs.size());
    Vec3 sum(0, 0, 0);
    for (const PtPair &p : pairs)
        sum += p.p1 + p.p2;
    const Vec3 c = sum / (2.0f * m);

    float m1[3][3] = {}, m2[3][3] = {};
    for (const PtPair &p : pairs) {
        const Vec3 a = p.p1 - c, b = p.p2 - c;
        for (int r = 0; r < 3; r++)
            for (int j = 0; j < 3; j++) {
                m1[r][j] += a[r] * a[j];
                m2[r][j] += b[r] * b[j];
            }
    }
    float d1[3], d2[3];
    eigen_decompose(m1, d1);
    eigen_decompose(m2, d2);

    const Xform to_c = Xform::translation(c), from_c = inverse(Xform::translation(c));
    if (!affine) {
        const float s1 = std::sqrt(non_negative(d1[0] + d1[1] + d1[2]));
        const float s2 = std::sqrt(non_negative(d2[0] + d2[1] + d2[2]));
        xf = to_c * Xform::scaling(s1, s1, s1) * inverse(Xform::scaling(s2, s2, s2)) * from_c;
        return;
    }

    float sq1[3][3], sq2[3][3];
    sqrt_covariance(m1, d1, m, sq1);
    sqrt_covariance(m2, d2, m, sq2);
    if (verbosity > 1) {
        print_matrix("sqrt covariance 1 =", sq1);
        print_matrix("\nsqrt covariance 2 =", sq2);
        fprintf(stderr, "\n");
    }
    xf = to_c * linear_part(sq1) * inverse(linear_part(sq2)) * from_c;
}
