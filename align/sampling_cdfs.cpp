// Sampling distributions from the point-to-plane covariance: each vertex in
// the overlap is weighted by u^T C u, u = (q x n, n) its constraint row and
// C the (floored) inverse of the system matrix, so the next iterations
// sample where the surface pins down the poorly determined motions.
#include <algorithm>
#include <cstdio>

#include "align/experiment.h"
#include "mesh/linalg.h"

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
        for (size_t i = 0; i < weighted; i++) {
            const float w = overlap[i];
            if (w != 0.0f) {
                const Vec3 p = world(mesh->vertices[i]);
                const Vec3 q = scale_factor * (p - centroid);
                const Vec3 nrm = world_n(mesh->normals[i]);
                const Vec3 qn = cross(q, nrm);
                const float u[6] = {qn[0], qn[1], qn[2], nrm[0], nrm[1], nrm[2]};
                float weight = 0.0f;
                for (int k = 0; k < 6; k++) {
                    float cu = cov[k][0] * u[0];
                    for (int j = 1; j < 6; j++)
                        cu += cov[k][j] * u[j];
                    weight += u[k] * cu;
                }
                sum += w * weight;
            } else {
                sum += 0.0f;
            }
            cdf[i] = sum;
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
