// Ridge and valley lines: segments where the derivative of the largest
// principal curvature along its direction changes sign, drawn over the
// mesh, or, in marking mode, the vertices next to such segments marked for
// the colour-assisted alignment's sampling.
#pragma once

#include <vector>

#include "align/mesh_view.h"
#include "app/records.h"
#include "mesh/trimesh.h"

// Draws the lines of one mesh, or marks its vertices in view.ridges.marks
// when options.mark_mode is set (never clearing a mark).  The threshold is
// options.threshold / view.feature_size: a feature size of 0 draws and
// marks nothing.  Nothing for a view without a mesh, for a mesh whose
// principal_curv1, principal_dir1, dcurv or normals lack one entry per
// vertex, and, when marking, for marks without one entry per vertex.
// Drawn lines look from views.eye, through view.ridges.ndotv, which only
// they fill.
void draw_ridges_and_valleys(MeshView &view, ViewRecord &views, DisplayOptions &options);

// ndotv[i]: cosine between vertex i's normal and the direction to
// views.eye, both in the mesh's own coordinates; one entry per vertex, all
// 0 when the normals lack one entry per vertex.
void compute_view_curvature(TriMesh &mesh, ViewRecord &views, std::vector<float> &ndotv);

// Walks every triangle of the strips (no alternation of orientation),
// leaving out strips that name a vertex outside the mesh; nothing when the
// ridge data above do not fit the mesh, or ndotv does not while
// backface_test is set.
void draw_ridges_over_mesh(MeshView &view, DisplayOptions &options, bool ridge,
                           const std::vector<float> &ndotv, bool backface_test,
                           bool derivative_test, float t);

// The zero-crossing test of one triangle.  The indices must be vertices of
// a mesh whose ridge data fit it, and ndotv must fit it too when
// backface_test is set (the walk above sees to both).
void draw_ridges_in_face(MeshView &view, DisplayOptions &options, int i0, int i1, int i2,
                         bool ridge, const std::vector<float> &ndotv, bool backface_test,
                         bool derivative_test, float t);

// Draws (between glBegin(GL_LINES) and glEnd) or marks one segment from
// edge a-b to edge b-c (or to the triangle's centroid when to_centre),
// unless the curvature at both ends is at most t.  Marking needs marks
// with one entry per vertex.
void emit_ridge_segment(MeshView &view, DisplayOptions &options, int a, int b, int c, float e_a,
                        float e_b, float e_c, float k_a, float k_b, float k_c, float t,
                        bool to_centre);

// The marking pass of the colour-assisted alignment: each loaded mesh's
// marks refilled with false, then "Crestas" and "Valles" switched on for the
// moment and both meshes marked; the switches are left as they were.
void mark_ridge_vertices(App &app);
