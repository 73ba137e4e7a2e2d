// Drawing of the 3D window: the GLUT display callback and the pieces it is
// made of.  Each mesh is drawn with its lighting, its colour mode (white,
// the mesh colours or the significant colours), its triangle strips (or its
// points when it has none), an optional blue wireframe and the ridge and
// valley lines, superimposed in one view or split in two panes.
#pragma once

#include "align/mesh_view.h"
#include "app/records.h"
#include "mesh/trimesh.h"

// The GLUT display callback.  A view without a mesh is left out.
void display();

// Asks GLUT to redisplay the main window.
void request_redraw();

// Dithering, blending, depth test, normalisation, lighting and colour
// material off; colour buffer cleared to white, depth buffer to 1.
void clear_window();

// Lighting of one mesh (off when display.lit is 0 or it has no normals).
void set_up_lights(MeshView &view, DisplayRecord &display);

// Draws one mesh under the current modelview (its own pose applied on top
// in the superimposed view).
void draw_mesh_view(MeshView &view, DisplayOptions &options, DisplayRecord &display,
                    ViewRecord &views);

// One indexed triangle-strip draw call per strip, over the vertex arrays
// already set.
void draw_strips(TriMesh &mesh);

// From the lower pane to the upper one, leaving a one-pixel black line
// between them.
void draw_pane_separator();
