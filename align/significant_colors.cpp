// Significant colours: a vertex is significant when enough of its
// neighbours differ from it by at least the tolerance in some channel.
#include <cmath>

#include "align/mesh_view.h"

void count_color_neighbor(const MeshView &view, int i, int j, int &total, int &different)
{
    const std::vector<Color> &c = view.mesh->colors;
    const float t = view.color.tolerance;
    // Comparisons are written so that a NaN difference never differs.
    bool differs = false;
    float d = std::fabs(c[i][0] - c[j][0]) * 100.0f;
    if (d >= t) {
        differs = true;
    } else {
        d = std::fabs(c[i][1] - c[j][1]) * 100.0f;
        if (d >= t) {
            differs = true;
        } else {
            // Only the third channel is scaled down further.
            d = std::fabs(c[i][2] - c[j][2]) * 100.0f / 256.0f;
            differs = d >= t;
        }
    }
    total += 1;
    if (differs)
        different += 1;
}

void compute_significant_colors(MeshView &view)
{
    ColorRecord &rec = view.color;
    const TriMesh *mesh = view.mesh;
    const size_t n = mesh ? mesh->vertices.size() : 0;
    rec.significant_colors.assign(n, Color(255, 255, 255));
    rec.significant.assign(n, 0);
    // Without colours or neighbour lists no vertex has anything to differ from.
    if (!has_vertex_colors(mesh) || !one_per_vertex(*mesh, mesh->neighbors))
        return;

    for (size_t i = 0; i < n; i++) {
        int total = 0, different = 0;
        for (int j : mesh->neighbors[i])
            count_color_neighbor(view, int(i), j, total, different);
        if (different > total / 3) {
            rec.significant[i] = 1;
            rec.significant_colors[i] = mesh->colors[i];
        }
    }
}
