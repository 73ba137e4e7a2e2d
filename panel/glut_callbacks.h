// The GLUT callbacks of the panel toolkit.
//
// The panel windows' callbacks find the GLUI window of the current GLUT
// window and hand it the event; the main window's callbacks pass mouse and
// keyboard events on to the program's functions registered through
// GLUI_Master, and re-dock the panels before the program's reshape.  They
// act on the current window, as GLUT calls them.
#pragma once

// [panel window]
void glui_display_func();
void glui_reshape_func(int width, int height);
void glui_mouse_func(int button, int state, int x, int y);
void glui_motion_func(int x, int y);
void glui_special_func(int key, int x, int y);

// [main window]
void glui_main_mouse_func(int button, int state, int x, int y);
void glui_main_keyboard_func(unsigned char key, int x, int y);
void glui_main_reshape_func(int width, int height);
