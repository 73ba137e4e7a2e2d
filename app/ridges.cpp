#include "app/ridges.h"

void draw_ridges_and_valleys(MeshView &, ViewRecord &, DisplayOptions &) {}
void compute_view_curvature(TriMesh &, ViewRecord &, std::vector<float> &) {}
void draw_ridges_over_mesh(MeshView &, DisplayOptions &, bool, const std::vector<float> &,
                           bool, bool, float)
{
}
void draw_ridges_in_face(MeshView &, DisplayOptions &, int, int, int, bool,
                         const std::vector<float> &, bool, bool, float)
{
}
void emit_ridge_segment(MeshView &, DisplayOptions &, int, int, int, float, float, float,
                        float, float, float, float, bool)
{
}
void mark_ridge_vertices(App &) {}
