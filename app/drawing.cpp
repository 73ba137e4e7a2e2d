#include "app/drawing.h"

void display() {}
void request_redraw() {}
void clear_window() {}
void set_up_lights(MeshView &, DisplayRecord &) {}
void draw_mesh_view(MeshView &, DisplayOptions &, DisplayRecord &, ViewRecord &) {}
void draw_strips(TriMesh &) {}
void draw_pane_separator() {}
