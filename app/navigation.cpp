#include "app/navigation.h"

int g_mouse_buttons = 0;
int camera_mode_for_buttons(int) { return 0; }
Xform framing(const TriMesh::BoundingSphere &) { return Xform(); }
void update_view_sphere(int) {}
void center_views(int) {}
void reset_positions() {}
void reset_button(int) {}
void mouse(int, int, int, int) {}
void motion(int, int) {}
void keyboard(unsigned char, int, int) {}
void reshape(int, int) {}
