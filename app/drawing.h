// Drawing of the 3D window: the GLUT display callback and the pieces it is
// made of.  Each mesh is drawn with its lighting, its colour mode (white,
// the mesh colours or the significant colours), its triangle strips (or its
// points when it has none), an optional blue wireframe and the ridge and
// valley lines, superimposed in one view or split in two panes.
//
// Geometry goes to OpenGL as client-side arrays with one indexed call per
// strip.  No array is read past its end: a strip naming a vertex outside
// the mesh is left out, a strip whose length runs past the strip array ends
// the walk, and an attribute array without one entry per vertex is not used.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "align/mesh_view.h"
#include "app/records.h"
#include "mesh/trimesh.h"

// The GLUT display callback.  A view without a mesh is left out.  A frame
// that runs out of memory is not shown, with "Out of memory." on standard
// error once until a frame is shown again.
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

// Points the client vertex, normal and colour arrays at view's mesh as its
// colour mode asks (mode 2 first recomputes the significant colours when
// the whole-number tolerance changed); an array without one entry per
// vertex is switched off, and colours then fall back to white.
void bind_mesh_arrays(MeshView &view);
// Switches the three client arrays off again.
void unbind_mesh_arrays();

// Calls f(first, length) for each strip of form-0 strips (each its length
// followed by its vertex indices) that holds a triangle and names only
// vertices below vertex_count.  A length that is negative or runs past the
// array ends the walk.
template <class F>
void for_each_strip(const std::vector<int> &strips, size_t vertex_count, F f)
{
    size_t i = 0;
    while (i < strips.size()) {
        const int length = strips[i];
        const size_t first = i + 1;
        if (length < 0 || size_t(length) > strips.size() - first)
            return;
        i = first + size_t(length);
        const int *s = strips.data() + first;
        if (length >= 3 && std::all_of(s, s + length, [vertex_count](int v) {
                return v >= 0 && size_t(v) < vertex_count;
            }))
            f(s, length);
    }
}
