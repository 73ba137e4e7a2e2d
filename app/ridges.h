// Ridge and valley lines: segments where the derivative of the largest
// principal curvature along its direction changes sign, drawn over the
// mesh, or, in marking mode, the vertices next to such segments marked for
// the colour-assisted alignment's sampling.
#pragma once

#include <vector>

#include "align/mesh_view.h"
#include "app/records.h"
#include "mesh/trimesh.h"

// Draws the lines of one mesh, or marks its vertices when
// options.mark_mode is set.  Nothing for a view without a mesh.
void draw_ridges_and_valleys(MeshView &view, ViewRecord &views, DisplayOptions &options);

// ndotv[i]: cosine between vertex i's normal and the direction to
// views.eye, both in the mesh's own coordinates.
void compute_view_curvature(TriMesh &mesh, ViewRecord &views, std::vector<float> &ndotv);

// Walks every triangle of the strips (no alternation of orientation).
void draw_ridges_over_mesh(MeshView &view, DisplayOptions &options, bool ridge,
                           const std::vector<float> &ndotv, bool backface_test,
                           bool derivative_test, float t);

// The zero-crossing test of one triangle.
void draw_ridges_in_face(MeshView &view, DisplayOptions &options, int i0, int i1, int i2,
                         bool ridge, const std::vector<float> &ndotv, bool backface_test,
                         bool derivative_test, float t);

// Draws or marks one segment from edge a-b to edge b-c (or to the
// triangle's centroid when to_centre).
void emit_ridge_segment(MeshView &view, DisplayOptions &options, int a, int b, int c,
                        float e_a, float e_b, float e_c, float k_a, float k_b, float k_c,
                        float t, bool to_centre);

// The marking pass of the colour-assisted alignment: each loaded mesh's
// marks refilled with false, then "Crestas" and "Valles" switched on for the
// moment and both meshes marked; the switches are left as they were.
void mark_ridge_vertices(App &app);
