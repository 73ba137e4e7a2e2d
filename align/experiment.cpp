// Experiment: construction, parameter defaults and the error log.
#include "align/experiment.h"

// The run starts are indices into the error vector, so both are cleared together; a start kept
// alone could point past the end.
void ExperimentLog::clear_icp()
{
    icp_errors.clear();
    icp_run_starts.clear();
    icp_real_errors.clear();
}

void ExperimentLog::clear_color_icp()
{
    color_icp_errors.clear();
    color_icp_run_starts.clear();
    color_icp_real_errors.clear();
}

// The parameters have no initialisers in the class, so set_defaults() gives them their first
// values.
Experiment::Experiment()
{
    view2 = new MeshView;
    view1 = new MeshView;
    set_defaults();
}

Experiment::~Experiment()
{
    delete view2;
    delete view1;
}

void Experiment::set_defaults()
{
    verbosity = 1;
    allow_scale = false;
    allow_affine = false;
    best_error = 0.0f;
    // Zero tells run_icp() to derive the distance from the meshes' diagonals.
    match_distance = 0.0f;
    max_iterations = 10000;
    min_pairs = 25;
    pairs_pt2pl = 500;
    pairs_pt2pt = 50;
    pairs_final = 5000;
    normal_threshold = 0.7f;
    color_threshold = 0.15625f;
    color_dir_threshold = 0.97f;
    converge_count = 8;
    converge_window = 10;
    eigen_ratio = 0.01f;
    overlap_use_grid = true;
    overlap_use_closest = false;
}

float *Experiment::mode_error()
{
    // Null in mode 0, which is why the iterations test the pointer before writing.
    return mode == 1 ? &icp_error : mode == 2 ? &color_icp_error : nullptr;
}

std::vector<float> *Experiment::mode_log()
{
    return mode == 1 ? &log.icp_errors : mode == 2 ? &log.color_icp_errors : nullptr;
}
