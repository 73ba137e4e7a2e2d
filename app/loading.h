// Loading meshes into the fixed and the moving view, with the file dialogs,
// the feature-size estimate and the enabling of the panel; and the small
// panel callbacks ("Luz", "Vistas", the position radios).
#pragma once

#include <cstdint>
#include <string>

#include "align/mesh_view.h"

// State of the feature-size estimate's generator (next = state * 1664525 +
// 1013904223), 0 at start.
extern uint32_t g_sample_seed;

// Open dialogs for a mesh and for a stored experiment: true with the chosen
// path in path; false when cancelled, path unchanged.
bool choose_mesh_file(std::string &path);
bool choose_experiment_file(std::string &path);

// Sets view.feature_size to 0.01 over the 10th percentile of the principal
// curvature magnitudes at min(nv, 500) vertices drawn with g_sample_seed
// (repeats allowed; NaNs count as largest), capped at 0.05 of the
// bounding-sphere radius.  The cap when the mesh has no curvatures (no draw
// then) or the percentile is 0 or NaN.  Nothing for a view without a mesh.
void estimate_feature_size(MeshView &view);

// which 0/1: mesh 1/2 by dialog; 2/3: mesh 1/2 from the view's reload_path.
// False when cancelled (nothing changed) or unreadable (the view cleared).
bool load_mesh(int which);

// Panel callbacks.
void mesh_button(int id);
void light_toggled(int id);
void view_mode_changed(int id);
void position_changed(int id);
