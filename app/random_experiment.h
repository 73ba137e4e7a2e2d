// "Aleatorio": 100 trials, each from a random pose near the moving mesh's
// current one, running both alignments, with a trial log and each trial's
// result files.
#pragma once

#include <ctime>

#include "mesh/trimesh.h"
#include "mesh/vec.h"
#include "mesh/xform.h"

// Number of trials of one random experiment.
const int RANDOM_TRIALS = 100;

// Calendar time in whole seconds (also stored through t when not null).
time_t current_time(time_t *t);

// The start of one trial, drawn with rand: pose rotated about centre by a
// whole number of degrees from -25 to 23 about the x, then the y, then the
// z axis, each applied after what came before, then shifted along each
// axis by a whole number of hundredths of range, from -range to +range.
Xform random_trial_pose(const Xform &pose, const Vec3 &centre, float range);

// Largest random shift per axis for a moving mesh: 0.3 of its bounding-box
// diagonal in its own coordinates (single precision).
float trial_shift_range(TriMesh &mesh);

// An alignment's final error counts as good when it is below 0.001 after
// cutting to thousandths; an error that is not a number, infinite or too
// large for that never is.
bool trial_error_is_good(float error);

// The "Aleatorio" callback (the id is not used).  The log is put in place
// whole after each finished trial, so that an earlier log stays until then.
// Out of memory, the experiment ends there, with the trials it finished
// logged and saved, and everything else as OutOfMemoryRestore keeps it
// (alignment_buttons.h), the stored poses those of the last finished trial.
void random_experiment(int id);
