// Colour-difference directions: per vertex, the unit direction of its
// colour minus the mean colour of its neighbours.
#include <cmath>
#include <limits>

#include "align/mesh_view.h"

void MeshView::compute_color_diffs()
{
    // A mesh without vertices has no directions to keep: it still reports.
    if (!mesh || one_per_vertex(*mesh, color.color_diffs))
        return;
    const size_t n = mesh->vertices.size();

    TriMesh::dprintf("Calculando diferencia de color entre puntos vecinos... ");
    color.color_diffs.assign(n, Vec3(0, 0, 0));
    const bool have_colors = has_vertex_colors(mesh);
    const bool have_neighbors = one_per_vertex(*mesh, mesh->neighbors);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (size_t i = 0; i < n; i++) {
        // A vertex without neighbours (or colours) has no mean to differ
        // from: its direction is NaN, so it never passes a direction test.
        if (!have_colors || !have_neighbors || mesh->neighbors[i].empty()) {
            color.color_diffs[i] = Vec3(nan, nan, nan);
            continue;
        }
        const std::vector<int> &nb = mesh->neighbors[i];
        double sum[3] = {0.0, 0.0, 0.0};
        for (int j : nb)
            for (int k = 0; k < 3; k++)
                sum[k] += mesh->colors[j][k];
        const double count = double(nb.size());
        Vec3 d;
        for (int k = 0; k < 3; k++)
            d[k] = float(double(mesh->colors[i][k]) - sum[k] / count);
        float len = length(d);
        if (len != 0.0f)
            d /= len;
        color.color_diffs[i] = d;
    }
    TriMesh::dprintf("Hecho.\n");
}
