// Experiment: the alignment object.  It owns the fixed view (view1) and the
// moving view (view2), holds the ICP parameters and the per-iteration error
// log, and moves view2's pose onto view1 by geometric ICP (align) or
// colour-assisted ICP (align_color).
//
// An alignment only ever changes view2->xf, by multiplying on the left with
// a motion in world coordinates.  Messages go to standard error, gated by
// verbosity: 0 silent; 1 run summaries and timings; 2 and above also the
// per-iteration lines.  The "Too few point pairs" and "No overlap" warnings
// appear whenever verbosity is not 0.
//
// Stop rule: a run ends when converge_count of the last converge_window
// point-to-plane iterations did not lower the error (once more after
// switching scale/affine on, when allowed), or after max_iterations.
#pragma once

#include <cstdint>
#include <vector>

#include "align/mesh_view.h"
#include "mesh/timer.h"
#include "mesh/vec.h"
#include "mesh/xform.h"

// One ICP correspondence, all in world coordinates: p1 and norm1 belong to
// view1's mesh, p2 to view2's, whichever mesh was sampled.
struct PtPair {
    Vec3 p1, p2, norm1;
    PtPair() = default;
    PtPair(const Vec3 &p1_, const Vec3 &p2_, const Vec3 &norm1_) : p1(p1_), p2(p2_), norm1(norm1_)
    {
    }
};

// Per-iteration errors of geometric and colour-assisted runs.
struct ExperimentLog {
    // One RMS error per iteration that kept enough pairs.
    std::vector<float> icp_errors, color_icp_errors;
    // One entry per run: the size of the matching error vector at its start.
    std::vector<unsigned> icp_run_starts, color_icp_run_starts;
    // Cleared with their runs; nothing appends to them.
    std::vector<float> icp_real_errors, color_icp_real_errors;

    void clear_icp();
    void clear_color_icp();
};

// State of the ICP's linear congruential generator: 0 at program start and
// never reset, so every sampling call continues the earlier sequence.
extern uint32_t g_icp_seed;

// The next value of the ICP's generator, in [0, 1] (exactly 1 can occur).
float uniform_random();

// Path of the debug copy of the final pose that every successful run
// writes, relative to the current working directory.
extern const char *const kFinalPosePath;

class Experiment {
public:
    MeshView *view1;              // fixed mesh (owned)
    MeshView *view2;              // moving mesh (owned); its xf is the output
    int mode = 0;                 // 0 none yet, 1 geometric ICP, 2 colour-assisted ICP
    float icp_error = 0.0f;       // error of the last geometric iteration
    float color_icp_error = 0.0f; // error of the last colour iteration
    float best_error = 0.0f;      // best final error of the current attempts

    int verbosity;
    bool allow_scale;
    bool allow_affine;
    float match_distance; // largest sample-to-match distance; 0 = set by the run
    int max_iterations;
    int min_pairs;   // fewest kept pairs for an iteration to act
    int pairs_pt2pl; // desired pairs of a point-to-plane iteration
    int pairs_pt2pt; // desired pairs of a point-to-point iteration
    int pairs_final; // desired pairs of the final iteration
    float normal_threshold;
    float color_threshold;
    float color_dir_threshold;
    int converge_count;
    int converge_window;
    float eigen_ratio; // relative eigenvalue cut of the point-to-plane solve
    bool overlap_use_grid;
    bool overlap_use_closest;

    ExperimentLog log;

    Experiment();
    ~Experiment();
    Experiment(const Experiment &) = delete;
    Experiment &operator=(const Experiment &) = delete;

    // Every parameter from verbosity to overlap_use_closest, and best_error,
    // back to its default; views, mode, errors and log stay.
    void set_defaults();

    // [alignment runs]
    // Geometric ICP of view2 onto view1.  Empties both views' ridge marks,
    // builds missing KD-trees.  True with view2->xf aligned and icp_error
    // the final error; false (pose as on entry) when a view has no mesh or
    // no vertex, the meshes have no extent, an update found no overlap, or
    // no iteration found enough pairs.
    bool align(int verbosity, bool allow_scale, bool allow_affine);
    // Colour-assisted ICP: as align, but needs colours on both meshes and
    // view1's and view2's significant-colour flags; keeps the ridge marks
    // (the geometric pass then samples only marked vertices); computes the
    // colour-difference directions.  The final error is color_icp_error.
    bool align_color(int verbosity, bool allow_scale, bool allow_affine);
    // One run of the ICP schedule; called by the two entry points.
    bool run_icp();

    // [sampling, matching, overlaps]
    // Walks the source's sample_cdf with step about incr, matches each
    // sample in the other mesh and appends the pairs.  The source is view2
    // when from_mesh2, else view1.  Appends nothing, without drawing from
    // the generator, unless both views have a mesh with one normal per
    // vertex, the target a KD-tree and the source one distribution entry
    // per vertex; the colour pass is left out unless both meshes have their
    // colours and colour directions and the source its significant flags,
    // all one per vertex.
    void sample_and_match(float incr, std::vector<PtPair> &pairs, bool from_mesh2);
    // Upper median of the pairs' squared distances; 0 for no pairs.
    float median(const std::vector<PtPair> &pairs);
    // Rewrites both views' overlap (per vertex 0 or 1); may set
    // match_distance when it is not positive.
    void compute_overlaps();

    // [iterations] Each returns true also when too few pairs remain.
    bool iterate_pt2pt(float &incr, bool translation_only);
    // False only when the sampling distributions could not be rewritten.
    bool iterate_pt2pl(float &incr, bool update_cdfs, bool scale, bool affine);
    // The scaled point-to-plane normal system, decomposed in place (a's
    // columns become the eigenvectors, eigenvalues ascending); error is the
    // RMS point-to-plane distance before the motion, appended to the log.
    void build_pt2pl_system(const std::vector<PtPair> &pairs, float a[6][6], float eigenvalues[6],
                            float b[6], Vec3 &centroid, float &scale_factor, float &error);
    // The rigid motion solving that system; writes all of xf.
    void compute_pt2pl_xform(const float v[6][6], const float eigenvalues[6], const float b[6],
                             const Vec3 &centroid, float scale_factor, Xform &xf);
    // Rewrites both sample_cdfs from the system's uncertainty; false (and
    // "No overlap.\n") when a view has no weight.
    bool update_sampling_cdfs(const float v[6][6], const float eigenvalues[6], const Vec3 &centroid,
                              float scale_factor);

private:
    // The error field and log vector of the current mode (null outside 1, 2).
    float *mode_error();
    std::vector<float> *mode_log();
    // Samples pairs both ways and drops those beyond factor x the median
    // squared distance; returns that threshold.  rejected_at is the time
    // the rejection ended.
    float collect_pairs(float incr, std::vector<PtPair> &pairs, float factor,
                        Timestamp &rejected_at);
    // match_distance = the larger of its half and sqrt(thr).
    void shrink_match_distance(float thr);
    // Two translation-only, then five full point-to-point iterations.
    bool opening_iterations(float &incr);
    // Builds the KD-trees the views lack.
    void build_missing_trees();
    // The attempts of one alignment: log its start in starts, run, keep the
    // best pose; false (entry pose restored) when the run failed or added
    // nothing to errors.
    bool run_attempts(std::vector<unsigned> &starts, const std::vector<float> &errors,
                      const float &error);
};

// Drops, stably and in place, every pair whose squared distance is above
// thr (or not a number); returns the number kept.
size_t reject_pairs(std::vector<PtPair> &pairs, float thr);

// Similarity (affine false) or affine map about the pairs' common centroid
// carrying the spread of the p2 points onto that of the p1 points; writes
// all of xf.  At verbosity > 1 the affine step prints its matrix roots.
void compute_scale_affine_xform(const std::vector<PtPair> &pairs, Xform &xf, int verbosity,
                                bool affine);
