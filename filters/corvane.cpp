// Corvane: Taubin lambda-mu smoothing by umbrella steps.  Each step moves an
// interior vertex towards the mean of its neighbours (the umbrella
// operator); a shrinking step with lambda = 0.33 followed by an inflating one
// with mu = -0.331 damps the surface's high frequencies without the overall
// shrinkage that repeated shrinking steps alone would cause.
#include "filters/corvane.h"

#include <cstddef>
#include <vector>

#include "mesh/trimesh.h"

void umbrella(TriMesh *mesh, float factor)
{
    if (!mesh)
        return;
    mesh->need_neighbors();
    mesh->need_adjacentfaces();

    std::vector<Vec3> &v = mesh->vertices;
    const size_t nv = v.size();
    const std::vector<std::vector<int>> &nbrs = mesh->neighbors;
    const std::vector<std::vector<int>> &adj = mesh->adjacentfaces;
    // Without faces there are no tables, and nothing moves.
    if (nbrs.size() == nv && adj.size() == nv) {
        std::vector<Vec3> disp(nv);
        for (size_t i = 0; i < nv; i++) {
            const std::vector<int> &n = nbrs[i];
            // A boundary vertex has more neighbours than faces; it stays.
            if (n.empty() || n.size() != adj[i].size())
                continue;
            Vec3 sum;
            bool usable = true;
            for (int j : n) {
                if (j < 0 || size_t(j) >= nv) {
                    usable = false;
                    break;
                }
                sum += v[j];
            }
            if (!usable)
                continue;
            const float inv = 1.0f / float(n.size());
            for (int k = 0; k < 3; k++)
                disp[i][k] = sum[k] * inv - v[i][k];
        }
        for (size_t i = 0; i < nv; i++)
            for (int k = 0; k < 3; k++)
                v[i][k] = v[i][k] + factor * disp[i][k];
    }
    mesh->bounding_sphere.valid = false;
}

void corvane(TriMesh *mesh, int passes)
{
    if (!mesh)
        return;
    mesh->need_neighbors();
    mesh->need_adjacentfaces();
    TriMesh::dprintf("Smoothing mesh... ");
    for (int i = 0; i < passes; i++) {
        umbrella(mesh, 0.33f);
        umbrella(mesh, -0.331f);
    }
    TriMesh::dprintf("Done.\n");
    mesh->bounding_sphere.valid = false;
}
