// Alignment runs: the geometric and colour-assisted ICP entry points and the
// run schedule (opening point-to-point iterations, then point-to-plane
// iterations to convergence, then one final dense iteration).
#include <cmath>
#include <cstdio>

#include "align/experiment.h"

// Every successful run leaves a debug copy of its final pose here, in the
// working directory; nothing reads it back.
const char *const kFinalPosePath = "prueba.xf";

namespace {

bool has_vertices(const MeshView *view) { return view->mesh && !view->mesh->vertices.empty(); }

// Resets a view's distribution to uniform, ending at exactly 1.
void uniform_cdf(MeshView *view)
{
    // n must be at least 1, because n - 1 would wrap on an empty mesh; run_icp() checks this
    // beforehand. Four vertices give 0.25, 0.5, 0.75 and 1.
    const size_t n = view->mesh->vertices.size();
    view->sample_cdf.resize(n);
    for (size_t i = 0; i + 1 < n; i++)
        view->sample_cdf[i] = float(i + 1) / float(n);
    view->sample_cdf[n - 1] = 1.0f;
}

float diagonal(TriMesh *mesh)
{
    mesh->need_bounding_box();
    return length(mesh->bounding_box.max - mesh->bounding_box.min);
}

bool any_overlap(const MeshView &view)
{
    for (float o : view.overlap)
        if (o != 0.0f)
            return true;
    return false;
}

double msec_since(Timestamp start) { return seconds_between(now(), start) * 1000.0; }

} // namespace

void Experiment::build_missing_trees()
{
    // A tree that a view already has is used as it stands, so it must have been built from the
    // current vertices.
    for (MeshView *view : {view1, view2})
        if (!view->kd)
            view->kd = new KDtree(view->mesh->vertices);
}

// error refers to the field that the iterations write through mode_error(), so once run_icp()
// returns it holds that run's last error without being passed back.
bool Experiment::run_attempts(std::vector<unsigned> &starts, const std::vector<float> &errors,
                              const float &error)
{
    // One attempt only, but the loop stays as it is: its history of 5 flags
    // and the 999999 sentinel decide the pose kept and what best_error ends
    // as (the run's error; 999999 after an exact fit or a failure), and a
    // higher limit would retry until 3 of the last 5 attempts failed to
    // improve.
    const int max_attempts = 1;
    int history[5] = {0, 0, 0, 0, 0};
    Xform saved = view2->xf;
    bool ok = false;
    for (int attempt = 0; attempt < max_attempts; attempt++) {
        starts.push_back(unsigned(errors.size()));
        ok = run_icp();
        // A run in which no iteration found enough pairs has no result.
        if (ok && errors.size() == starts.back())
            ok = false;
        if (!ok)
            continue;
        for (int k = 0; k < 4; k++)
            history[k] = history[k + 1];
        history[4] = best_error <= error ? 1 : 0;
        // The new pose replaces the saved one only if its error beats best_error, which both entry
        // points set to 999999 so that an ordinary first result wins.
        if (error < best_error)
            saved = view2->xf;
        if (error == 0.0f || history[0] + history[1] + history[2] + history[3] + history[4] >= 3)
            break;
        best_error = error;
    }
    // After a failed run, saved still holds the entry pose, so this also undoes the motions
    // applied before the failure.
    view2->xf = saved;
    return ok;
}

bool Experiment::align(int verbosity_, bool allow_scale_, bool allow_affine_)
{
    if (!has_vertices(view1) || !has_vertices(view2))
        return false;
    // Must come before the arguments are stored, since it overwrites those same fields. It also
    // zeroes match_distance, which makes run_icp() derive it anew for these meshes.
    set_defaults();
    verbosity = verbosity_;
    allow_scale = allow_scale_;
    allow_affine = allow_affine_;
    mode = 1;
    // Every vertex is sampled in the geometric run.
    view1->ridges.marks.clear();
    view2->ridges.marks.clear();
    build_missing_trees();
    log.clear_icp();
    icp_error = 0.0f;
    best_error = 999999.0f;
    return run_attempts(log.icp_run_starts, log.icp_errors, icp_error);
}

bool Experiment::align_color(int verbosity_, bool allow_scale_, bool allow_affine_)
{
    if (!has_vertices(view1) || !has_vertices(view2) || !has_vertex_colors(view1->mesh) ||
        !has_vertex_colors(view2->mesh))
        return false;
    set_defaults();
    verbosity = verbosity_;
    allow_scale = allow_scale_;
    allow_affine = allow_affine_;
    mode = 2;
    build_missing_trees();

    Timestamp start = now();
    for (MeshView *view : {view1, view2}) {
        // The directions are means over the neighbour lists.
        view->mesh->need_neighbors();
        view->compute_color_diffs();
    }
    if (verbosity >= 1)
        fprintf(stderr, "Time for diferencia color vecinos: %.2f msec.\n\n", msec_since(start));

    log.clear_color_icp();
    color_icp_error = 0.0f;
    best_error = 999999.0f;
    return run_attempts(log.color_icp_run_starts, log.color_icp_errors, color_icp_error);
}

bool Experiment::opening_iterations(float &incr)
{
    // incr is shared by reference, so each pass starts with the step the previous one adapted. The
    // first two passes only translate, bringing the centroids together before any rotation is
    // fitted.
    for (int k = 0; k < 7; k++)
        if (!iterate_pt2pt(incr, k < 2))
            return false;
    return true;
}

bool Experiment::run_icp()
{
    float *error = mode_error();
    if (!error || !has_vertices(view1) || !has_vertices(view2))
        return false;
    for (MeshView *view : {view1, view2}) {
        view->mesh->need_normals();
        view->mesh->need_neighbors();
        view->mesh->need_adjacentfaces();
    }
    Timestamp start = now();

    if (match_distance <= 0.0f) {
        float d1 = diagonal(view1->mesh), d2 = diagonal(view2->mesh);
        match_distance = 0.5f * (d1 < d2 ? d1 : d2);
    }
    // Meshes without extent (all vertices in one point) cannot be matched.
    if (!(match_distance > 0.0f) || !std::isfinite(match_distance))
        return false;

    uniform_cdf(view1);
    uniform_cdf(view2);
    const float opening_incr = float(4.0 / pairs_pt2pt);
    float incr = opening_incr;

    if (!opening_iterations(incr))
        return false;
    // Overlaps carried over from an earlier run are reused, unless that run
    // ended with no overlap at all: reused, they would fail every run after.
    if (view1->overlap.size() != view1->mesh->vertices.size() ||
        view2->overlap.size() != view2->mesh->vertices.size() || !any_overlap(*view1) ||
        !any_overlap(*view2))
        compute_overlaps();
    bool ok = iterate_pt2pl(incr, true, false, false);
    if (verbosity >= 1) {
        fprintf(stderr, "Time for initial iterations: %.2f msec.\n\n", msec_since(start));
        start = now();
    }
    if (!ok)
        return false;

    const int window_size = converge_window > 0 ? converge_window : 1;
    std::vector<int> window(window_size, 0);
    int phase = 1;
    int i;
    for (i = 0; i < max_iterations; i++) {
        const float prev = *error;
        if (verbosity > 1)
            fprintf(stderr, "Using incr = %f\n", incr);
        if (i % 30 == 9) {
            incr = opening_incr;
            if (!opening_iterations(incr))
                return false;
            compute_overlaps();
            continue;
        }
        const bool update = i % 10 == 9;
        if (update)
            compute_overlaps();
        ok = iterate_pt2pl(incr, update, allow_scale && phase == 2, allow_affine && phase == 2);
        if (verbosity > 1) {
            fprintf(stderr, "Time for this iteration: %.2f msec.\n\n", msec_since(start));
            start = now();
        }
        if (!ok)
            return false;

        window.erase(window.begin());
        // Written so that a NaN error counts as no improvement.
        window.push_back(*error < prev ? 0 : 1);
        int stalled = 0;
        for (int w : window)
            stalled += w;
        if (stalled >= converge_count) {
            if (phase == 1 && (allow_scale || allow_affine)) {
                phase = 2;
                window.assign(window_size, 0);
            } else {
                break;
            }
        }
    }
    if (verbosity >= 1) {
        fprintf(stderr, "Did %d iterations\n%f\n", i, *error);
        fprintf(stderr, "Time for main iterations: %.2f msec.\n\n", msec_since(start));
        start = now();
    }

    if (verbosity > 1)
        fprintf(stderr, "Last iteration...\n");
    incr = incr * float(double(pairs_pt2pl) / double(pairs_final));
    if (verbosity > 1)
        fprintf(stderr, "Using incr = %f\n", incr);
    iterate_pt2pl(incr, false, allow_scale, allow_affine);
    if (verbosity >= 1)
        fprintf(stderr, "Time for this iteration: %.2f msec.\n\n", msec_since(start));

    // A debug copy of the final pose; nothing reads it, so a failed write
    // does not matter.
    view2->xf.write(kFinalPosePath);
    return true;
}
