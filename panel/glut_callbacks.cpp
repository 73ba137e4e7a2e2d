// GLUT callbacks: events of the panel windows and of the main windows they
// are docked in, passed to the toolkit and on to the program.
#include "panel/glut_callbacks.h"

#include <GL/glut.h>

#include "panel/glui.h"

namespace {
// Looked up anew for each event, so a GLUI already removed from the master simply yields null and
// the event is dropped.
GLUI *current_glui() { return GLUI_Master.find_glui_by_window_id(glutGetWindow()); }
} // namespace

// [panel window]

void glui_display_func()
{
    if (GLUI *glui = current_glui())
        glui->display();
}

void glui_reshape_func(int width, int height)
{
    if (GLUI *glui = current_glui())
        glui->reshape(width, height);
}

void glui_mouse_func(int button, int state, int x, int y)
{
    if (GLUI *glui = current_glui())
        glui->mouse(button, state, x, y);
}

void glui_motion_func(int x, int y)
{
    if (GLUI *glui = current_glui())
        glui->motion(x, y);
}

void glui_special_func(int key, int, int)
{
    // GLUT reports modifiers only during an input callback, so they are read here and passed
    // along; the pointer position is not used.
    if (GLUI *glui = current_glui())
        glui->special(key, glutGetModifiers());
}

// [main window]

void glui_main_mouse_func(int button, int state, int x, int y)
{
    // Passes false so that an event never adds an entry to the list.
    GLUI_Master_Object::WindowCallbacks *cb = GLUI_Master.callbacks_for(glutGetWindow(), false);
    if (cb && cb->mouse)
        cb->mouse(button, state, x, y);
}

void glui_main_keyboard_func(unsigned char key, int x, int y)
{
    GLUI_Master_Object::WindowCallbacks *cb = GLUI_Master.callbacks_for(glutGetWindow(), false);
    if (cb && cb->keyboard)
        cb->keyboard(key, x, y);
}

void glui_main_reshape_func(int width, int height)
{
    int window = glutGetWindow();
    for (GLUI *glui : GLUI_Master.gluis)
        if (glui->parent_window_id == window)
            glui->dock();
    GLUI_Master_Object::WindowCallbacks *cb = GLUI_Master.callbacks_for(window, false);
    // A program with its own reshape function must set the viewport in it; the automatic one
    // applies only when none is registered.
    if (cb && cb->reshape)
        cb->reshape(width, height);
    else
        GLUI_Master.auto_set_viewport();
}
