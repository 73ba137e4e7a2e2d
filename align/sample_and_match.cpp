// Pair sampling: a walk along a per-vertex cumulative distribution with
// random steps, each sample matched to the nearest compatible vertex of the
// other mesh (KD-tree search with a normal or a colour test).  Also the
// ICP's linear congruential generator and the median pair distance.
#include <algorithm>

#include "align/compat.h"
#include "align/experiment.h"
#include "align/icp_detail.h"
#include "mesh/linalg.h"
#include "mesh/nan_order.h"

uint32_t g_icp_seed = 0;

float uniform_random()
{
    g_icp_seed = g_icp_seed * 1664525u + 1013904223u;
    return float(double(g_icp_seed) * (1.0 / 4294967296.0));
}

namespace {

// The first index from i on whose entry of the non-decreasing cdf exceeds
// s (cdf.size() when none does): what a forward scan from i finds, by
// galloping then bisecting, since a step usually skips many entries.
size_t first_above(const std::vector<float> &cdf, size_t i, float s)
{
    const size_t n = cdf.size();
    if (i >= n || cdf[i] > s)
        return i;
    size_t lo = i, step = 1;
    while (lo + step < n && cdf[lo + step] <= s) {
        lo += step;
        step *= 2;
    }
    size_t hi = lo + step < n ? lo + step : n;
    return size_t(std::upper_bound(cdf.begin() + lo + 1, cdf.begin() + hi, s) - cdf.begin());
}

} // namespace

void Experiment::sample_and_match(float incr, std::vector<PtPair> &pairs, bool from_mesh2)
{
    MeshView *source = from_mesh2 ? view2 : view1;
    MeshView *target = from_mesh2 ? view1 : view2;
    TriMesh *smesh = source->mesh, *tmesh = target->mesh;
    if (!smesh || !tmesh || !target->kd)
        return;
    const size_t ns = smesh->vertices.size();
    const std::vector<float> &cdf = source->sample_cdf;
    // Every pair carries view 1's normal, which is the target's when mesh 2
    // is sampled: both meshes need theirs.
    if (!one_per_vertex(*smesh, cdf) || !one_per_vertex(*smesh, smesh->normals) ||
        !one_per_vertex(*tmesh, tmesh->normals))
        return;

    // The compatibility test and the pairs read the target's border flags.
    tmesh->need_boundary();
    const Xform to_target_xf = inverse(target->xf) * source->xf;
    const PointTransform to_target(to_target_xf);
    const PointTransform to_target_n(normal_matrix(to_target_xf));
    const PointTransform world1(view1->xf), world2(view2->xf);
    const PointTransform world1_n(normal_matrix(view1->xf));
    const float maxdist2 = match_distance * match_distance;
    const TriMesh *m1 = view1->mesh, *m2 = view2->mesh;

    // Appends the pair of source vertex i and target vertex j unless j is on
    // the target's boundary.
    auto add_pair = [&](int i, const float *match) {
        if (!match)
            return;
        int j = icp_detail::vertex_index(tmesh, match);
        if (icp_detail::on_boundary(tmesh, j))
            return;
        int i1 = from_mesh2 ? j : i, i2 = from_mesh2 ? i : j;
        pairs.push_back(
            PtPair(world1(m1->vertices[i1]), world2(m2->vertices[i2]), world1_n(m1->normals[i1])));
    };

    // One walk: a skipped candidate only advances s by a fresh step, and
    // the walk ends at the end of the distribution.  A skipped candidate is
    // passed by only where no draw can ever move s (incr too small for s,
    // or not positive); a draw that merely happens to be too small is
    // followed by the next.  A taken candidate is never taken again, even
    // when a step that is not positive brings s back below its entry.  So
    // every step moves i forward, or s forward, or can.
    auto walk = [&](auto usable, auto match) {
        float s = uniform_random() * incr;
        size_t i = 0;
        while (s < 1.0f) {
            i = first_above(cdf, i, s);
            if (i == ns)
                break;
            const bool take = usable(i);
            if (take) {
                s = cdf[i];
                add_pair(int(i), match(i));
            }
            if (take || !(s + incr > s))
                i++;
            s += uniform_random() * incr;
        }
    };

    const std::vector<bool> &marks = source->ridges.marks;
    const bool use_marks = !marks.empty();
    walk([&](size_t i) { return !use_marks || (i < marks.size() && marks[i]); },
         [&](size_t i) -> const float * {
             Vec3 p = to_target(smesh->vertices[i]);
             Vec3 n = to_target_n(smesh->normals[i]);
             NormCompat compat(n, tmesh, normal_threshold);
             return target->kd->closest_to_point(p, maxdist2, &compat);
         });

    if (mode == 1)
        return;
    const ColorRecord &sc = source->color, &tc = target->color;
    if (!one_per_vertex(*smesh, sc.significant) || !one_per_vertex(*smesh, sc.color_diffs) ||
        !has_vertex_colors(smesh) || !one_per_vertex(*tmesh, tc.color_diffs) ||
        !has_vertex_colors(tmesh))
        return;
    walk([&](size_t i) { return sc.significant[i] != 0; },
         [&](size_t i) -> const float * {
             Vec3 p = to_target(smesh->vertices[i]);
             ColorCompat compat(smesh->colors[i], sc.color_diffs[i], tmesh, color_dir_threshold,
                                color_threshold, &tc.color_diffs);
             return target->kd->closest_to_point(p, maxdist2, &compat);
         });
}

float Experiment::median(const std::vector<PtPair> &pairs)
{
    if (pairs.empty())
        return 0.0f;
    std::vector<float> d2;
    d2.reserve(pairs.size());
    for (const PtPair &p : pairs)
        d2.push_back(squared_distance(p.p2, p.p1));
    auto mid = d2.begin() + d2.size() / 2;
    std::nth_element(d2.begin(), mid, d2.end(), NanLastLess());
    return *mid;
}
