// Overlaps: a vertex overlaps the other mesh when, carried into that mesh's
// frame, it falls strictly inside its box in an occupied cell of its
// occupancy grid (and, optionally, has a non-boundary nearest vertex within
// the match distance).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "align/experiment.h"
#include "align/icp_detail.h"
#include "align/occupancy_grid.h"
#include "mesh/linalg.h"
#include "mesh/point_box.h"
#include "mesh/timer.h"

OccupancyGrid::OccupancyGrid(const std::vector<Vec3> &points)
{
    std::memset(cells, 0, sizeof cells);
    for (float &b : box)
        b = 0.0f;
    scale = 0.0f;
    if (points.empty())
        return;

    // On an axis where every point is NaN the box is empty (+inf .. -inf),
    // so that nothing is inside it.
    const PointBox b = point_box(points);
    for (int k = 0; k < 3; k++) {
        box[2 * k] = b.min[k];
        box[2 * k + 1] = b.max[k];
    }
    float m = box[1] - box[0];
    for (int k = 1; k < 3; k++) {
        float e = box[2 * k + 1] - box[2 * k];
        if (e > m)
            m = e;
    }
    // Without extent (or with an unbounded one) every point maps to cell 0.
    float inv = 1.0f / m;
    scale = (m > 0.0f && std::isfinite(inv * 16.0f)) ? inv * 16.0f : 0.0f;
    // A point with a NaN coordinate has no place: it occupies no cell (its
    // other coordinates still count in the box).
    for (const Vec3 &p : points)
        if (!(std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])))
            cells[cell_index(p)] = 1;
}

// The tests below are made without branches: whether a vertex is inside,
// and in which cell, follows no pattern a branch could predict.
bool OccupancyGrid::inside(const Vec3 &p) const
{
    return (box[0] < p[0]) & (p[0] < box[1]) & (box[2] < p[1]) & (p[1] < box[3]) & (box[4] < p[2]) &
           (p[2] < box[5]);
}

int OccupancyGrid::cell_index(const Vec3 &p) const
{
    int ix[3];
    for (int k = 0; k < 3; k++) {
        float f = (p[k] - box[2 * k]) * scale;
        // Clamped before converting (NaN to 0): NaN and out-of-range
        // values have no int.
        f = f > 0.0f ? f : 0.0f;
        f = f >= 15.0f ? 15.0f : f;
        ix[k] = int(f);
    }
    return (ix[0] * 16 + ix[1]) * 16 + ix[2];
}

bool OccupancyGrid::overlaps(const Vec3 &p) const
{
    // cell_index is always a cell, so it is read whatever inside says.
    return inside(p) & (cells[cell_index(p)] != 0);
}

void Experiment::compute_overlaps()
{
    TriMesh *m1 = view1->mesh, *m2 = view2->mesh;
    if (!m1 || !m2)
        return;
    m1->need_normals();
    m2->need_normals();
    Timestamp start = now();

    OccupancyGrid grid1(m1->vertices), grid2(m2->vertices);
    const Xform m12 = inverse(view2->xf) * view1->xf;
    const Xform m21 = inverse(view1->xf) * view2->xf;

    if (match_distance <= 0.0f) {
        // The smaller cell edge; a grid without extent has no cell edge.
        float d = 0.0f;
        for (const OccupancyGrid *g : {&grid1, &grid2})
            if (g->scale > 0.0f) {
                float edge = 1.0f / g->scale;
                if (d == 0.0f || edge < d)
                    d = edge;
            }
        if (d > 0.0f)
            match_distance = d;
    }
    const float maxdist2 = match_distance * match_distance;

    // One pass per view; the tests are fixed for the call, and the
    // nearest-vertex test reads the other mesh's border flags.
    if (overlap_use_closest) {
        m1->need_boundary();
        m2->need_boundary();
    }
    auto mark = [&](MeshView *view, const Xform &to_other, const OccupancyGrid &other_grid,
                    const MeshView *other) {
        const std::vector<Vec3> &verts = view->mesh->vertices;
        const size_t n = verts.size();
        const PointTransform carry(to_other);
        view->overlap.resize(n);
        float *out = view->overlap.data();
        for (size_t i = 0; i < n; i++) {
            const Vec3 q = carry(verts[i]);
            bool in = !overlap_use_grid || other_grid.overlaps(q);
            if (overlap_use_closest && in) {
                const float *match = other->kd ? other->kd->closest_to_point(q, maxdist2, nullptr)
                                               : nullptr;
                in = match && !icp_detail::on_boundary(
                                  other->mesh, icp_detail::vertex_index(other->mesh, match));
            }
            static constexpr float kWeight[2] = {0.0f, 1.0f};
            out[i] = kWeight[in];
        }
    };
    mark(view1, m12, grid2, view2);
    mark(view2, m21, grid1, view1);

    if (verbosity > 1)
        fprintf(stderr, "Computed overlaps in %.2f msec.\n",
                seconds_between(now(), start) * 1000.0);
}
