// Point areas: each face's area split among its corners by the Voronoi
// regions of its corners (Meyer et al.), with the obtuse-triangle rule that
// gives the obtuse corner what the Voronoi split cannot.
#include <cmath>
#include <cstddef>

#include "mesh/index_range.h"
#include "mesh/trimesh.h"

namespace {

// The three corner shares of the triangle with edges e[j] opposite corner j.
Vec3 corner_shares(const Vec3 e[3])
{
    const float area = 0.5f * length(cross(e[0], e[1]));
    const float l2[3] = {squared_length(e[0]), squared_length(e[1]), squared_length(e[2])};
    const float ew[3] = {l2[0] * (l2[1] + l2[2] - l2[0]), l2[1] * (l2[2] + l2[0] - l2[1]),
                         l2[2] * (l2[0] + l2[1] - l2[2])};
    Vec3 c;
    if (ew[0] <= 0.0f) {
        c[1] = -0.25f * l2[2] * area / dot(e[0], e[2]);
        c[2] = -0.25f * l2[1] * area / dot(e[0], e[1]);
        c[0] = area - c[1] - c[2];
    } else if (ew[1] <= 0.0f) {
        c[2] = -0.25f * l2[0] * area / dot(e[1], e[0]);
        c[0] = -0.25f * l2[2] * area / dot(e[1], e[2]);
        c[1] = area - c[2] - c[0];
    } else if (ew[2] <= 0.0f) {
        c[0] = -0.25f * l2[1] * area / dot(e[2], e[1]);
        c[1] = -0.25f * l2[0] * area / dot(e[2], e[0]);
        c[2] = area - c[0] - c[1];
    } else {
        const float scale = 0.5f * area / (ew[0] + ew[1] + ew[2]);
        for (int j = 0; j < 3; j++)
            c[j] = scale * (ew[(j + 1) % 3] + ew[(j + 2) % 3]);
    }
    // A face without area (coincident or collinear corners) or with a share
    // that is not a number gives nothing to its corners.
    if (!(area > 0.0f) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
        return Vec3(0.0f, 0.0f, 0.0f);
    return c;
}

} // namespace

void TriMesh::need_point_areas()
{
    const size_t nv = vertices.size();
    if (point_areas.size() == nv)
        return;
    if (faces.empty())
        need_faces();

    dprintf("Computing point areas... ");
    point_areas.clear();
    point_areas.resize(nv, 0.0f);
    corner_areas.clear();
    corner_areas.resize(faces.size(), Vec3(0.0f, 0.0f, 0.0f));

    for (size_t i = 0; i < faces.size(); i++) {
        const Face &f = faces[i];
        if (!face_in_range(f, nv))
            continue;
        const Vec3 &p0 = vertices[f[0]], &p1 = vertices[f[1]], &p2 = vertices[f[2]];
        const Vec3 e[3] = {p2 - p1, p0 - p2, p1 - p0};
        const Vec3 c = corner_shares(e);
        corner_areas[i] = c;
        point_areas[f[0]] += c[0];
        point_areas[f[1]] += c[1];
        point_areas[f[2]] += c[2];
    }
    dprintf("Done.\n");
}
