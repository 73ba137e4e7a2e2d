// Navigation: the mouse, motion, keyboard and reshape handlers that drive
// the three cameras, and the framing of the views on bounding spheres
// ("Centrar", "Reset").
#pragma once

#include "mesh/trimesh.h"
#include "mesh/xform.h"

// Bit (1 << b) is set while GLUT mouse button b is down (3 and 4: the
// wheel, a press and a release per notch).
extern int g_mouse_buttons;

// Camera mode (ViewCamera::mouse) for the buttons held in mask.
int camera_mode_for_buttons(int mask);

// View pose that puts the sphere's centre at the origin and pushes the
// scene five radii along -z.
Xform framing(const TriMesh::BoundingSphere &sphere);

// Recomputes sphere1 (which 0), sphere2 (1) or the scene sphere of all shown
// meshes (2).  A view without a mesh keeps its old sphere.
void update_view_sphere(int which);

// "Centrar": frames the view(s) of the current view mode.
void center_views(int id = 0);

// Re-reads the meshes' sidecar poses and frames every view.
void reset_positions();
// "Reset".
void reset_button(int id);

// GLUT handlers (mouse, keyboard and reshape through GLUI).
void mouse(int button, int state, int x, int y);
void motion(int x, int y);
void keyboard(unsigned char key, int x, int y);
void reshape(int width, int height);
