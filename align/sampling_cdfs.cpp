// Sampling distributions from the point-to-plane covariance: each vertex in
// the overlap is weighted by u^T C u, u = (q x n, n) its constraint row and
// C the (floored) inverse of the system matrix, so the next iterations
// sample where the surface pins down the poorly determined motions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "align/experiment.h"
#include "mesh/linalg.h"

namespace {

// Vertices are weighted a block at a time: their constraint rows are
// gathered first, one column per component, and then weighted together,
// which the compiler can do several vertices at once with the same
// operations, in the same order, for each.
constexpr size_t kBlock = 64;

struct Rows {
    float u[6][kBlock];
    float w[kBlock]; // overlap weight; 0 leaves the row out
};

// out[l] = w * u^T C u, with u^T C u = sum over k of u[k] * (sum over j of
// C[k][j] u[j]), j and k ascending; 0 where w is 0.
void weigh(const float cov[6][6], const Rows &r, size_t m, float *out)
{
    const float *u0 = r.u[0], *u1 = r.u[1], *u2 = r.u[2], *u3 = r.u[3], *u4 = r.u[4], *u5 = r.u[5];
    for (size_t l = 0; l < m; l++) {
        const float a[6] = {u0[l], u1[l], u2[l], u3[l], u4[l], u5[l]};
        // Row k of C times u, then times u[k]; written out so that the
        // loop body is straight-line code.
        auto term = [&](int k) {
            const float *c = cov[k];
            float cu = c[0] * a[0];
            cu += c[1] * a[1];
            cu += c[2] * a[2];
            cu += c[3] * a[3];
            cu += c[4] * a[4];
            cu += c[5] * a[5];
            return a[k] * cu;
        };
        float weight = 0.0f;
        weight += term(0);
        weight += term(1);
        weight += term(2);
        weight += term(3);
        weight += term(4);
        weight += term(5);
        // The product is formed for every row and a left-out row's bits
        // cleared (to +0), so that the choice is a mask, not a branch.
        const float w = r.w[l], product = w * weight;
        uint32_t bits;
        std::memcpy(&bits, &product, sizeof bits);
        bits &= -uint32_t(w != 0.0f);
        std::memcpy(&out[l], &bits, sizeof bits);
    }
}

} // namespace

bool Experiment::update_sampling_cdfs(const float v[6][6], const float eigenvalues[6],
                                      const Vec3 &centroid, float scale_factor)
{
    const float lim = eigen_ratio * eigenvalues[5];
    float inv[6];
    for (int k = 0; k < 6; k++) {
        if (!(lim > 0.0f))
            // No floor to raise to: directions without weight stay out.
            inv[k] = eigenvalues[k] > 0.0f ? 1.0f / eigenvalues[k] : 0.0f;
        else
            inv[k] = eigenvalues[k] < lim ? 1.0f / lim : 1.0f / eigenvalues[k];
    }
    float cov[6][6];
    for (int r = 0; r < 6; r++) {
        float e[6] = {0, 0, 0, 0, 0, 0};
        e[r] = 1.0f;
        eigen_multiply(v, inv, e, cov[r]);
    }

    for (MeshView *view : {view1, view2}) {
        const TriMesh *mesh = view->mesh;
        const size_t n = mesh ? mesh->vertices.size() : 0;
        std::vector<float> &cdf = view->sample_cdf;
        cdf.resize(n);
        const bool have_normals = mesh && mesh->normals.size() == n;
        // Weights outside the overlap vector count as 0.
        const size_t weighted = have_normals ? std::min(n, view->overlap.size()) : 0;
        const float *overlap = view->overlap.data();
        const PointTransform world(view->xf), world_n(normal_matrix(view->xf));
        // The running sum, in index order; -0 + x is x for every x.
        float sum = -0.0f;
        Rows rows;
        float block[kBlock];
        for (size_t i0 = 0; i0 < weighted; i0 += kBlock) {
            const size_t m = std::min(kBlock, weighted - i0);
            for (size_t l = 0; l < m; l++) {
                const size_t i = i0 + l;
                const float w = overlap[i];
                rows.w[l] = w;
                if (w == 0.0f) {
                    for (int k = 0; k < 6; k++)
                        rows.u[k][l] = 0.0f;
                    continue;
                }
                const Vec3 p = world(mesh->vertices[i]);
                const Vec3 q = scale_factor * (p - centroid);
                const Vec3 nrm = world_n(mesh->normals[i]);
                const Vec3 qn = cross(q, nrm);
                rows.u[0][l] = qn[0], rows.u[1][l] = qn[1], rows.u[2][l] = qn[2];
                rows.u[3][l] = nrm[0], rows.u[4][l] = nrm[1], rows.u[5][l] = nrm[2];
            }
            weigh(cov, rows, m, block);
            for (size_t l = 0; l < m; l++) {
                sum += block[l];
                cdf[i0 + l] = sum;
            }
        }
        for (size_t i = weighted; i < n; i++) {
            sum += 0.0f;
            cdf[i] = sum;
        }

        const float total = n ? cdf[n - 1] : 0.0f;
        // Zero, negative or NaN: nothing to normalise into a distribution.
        if (!(total > 0.0f)) {
            if (verbosity != 0)
                fprintf(stderr, "No overlap.\n");
            return false;
        }
        const float scale = 1.0f / total;
        for (size_t i = 0; i + 1 < n; i++)
            cdf[i] *= scale;
        cdf[n - 1] = 1.0f;
    }
    return true;
}
