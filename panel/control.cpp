// GLUI_Control: values, live variables, enabling, callbacks and the tree.
#include "panel/control.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "panel/glui.h"

GLUI_Control::GLUI_Control()
    : w(0), h(0), x_abs(0), y_abs(0), int_val(0), float_val(0.0f), enabled(1), active(0),
      can_activate(0), hidden(0), alignment(GLUI_ALIGN_LEFT), type(0), glui(nullptr),
      ptr_val(nullptr), live_type(GLUI_LIVE_NONE), last_live_int(0), last_live_float(0.0f),
      user_id(-1), callback(nullptr), parent_node(nullptr)
{
    name[0] = '\0';
}

GLUI_Control::~GLUI_Control()
{
    // glui stays null for a control that was never attached to a window, so there is then nothing
    // to tell.
    if (glui)
        glui->forget(this);
    // Leaving the parent's list keeps the parent's own destructor from deleting this control a
    // second time.
    if (parent_node) {
        std::vector<GLUI_Control *> &siblings = parent_node->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // A control owns its children. Each child's parent_node is cleared before the delete, because
    // its destructor would otherwise erase it from this same vector and invalidate the loop's
    // iterators.
    for (GLUI_Control *child : children) {
        child->parent_node = nullptr;
        delete child;
    }
}

void GLUI_Control::set_int_val(int new_int)
{
    // The field is set first because output_live copies int_val to the live variable.
    int_val = new_int;
    output_live(true);
    post_redisplay_window();
}

void GLUI_Control::set_float_val(float new_float)
{
    float_val = new_float;
    output_live(true);
    post_redisplay_window();
}

int GLUI_Control::mouse_down_handler(int, int) { return 0; }
int GLUI_Control::mouse_up_handler(int, int, int) { return 0; }
int GLUI_Control::mouse_held_down_handler(int, int, int) { return 0; }
int GLUI_Control::special_handler(int, int) { return 0; }
void GLUI_Control::update_size() {}
void GLUI_Control::draw(int, int) {}

void GLUI_Control::set_name(const char *text)
{
    // Null text becomes an empty label, and snprintf always terminates the buffer. Before the
    // control has a window there is no layout to redo, so constructors can call this freely.
    snprintf(name, sizeof name, "%s", text ? text : "");
    if (glui)
        glui->pack();
}

namespace {
void set_enabled(GLUI_Control *control, int on)
{
    control->enabled = on;
    // The focus is dropped here at every level of the recursion, since the active control may be a
    // descendant of the one being disabled.
    if (!on && control->glui && control->glui->active_control == control)
        control->glui->activate(nullptr);
    // Children take the parent's flag whatever they had before, so enabling a panel also enables a
    // child that was disabled on its own.
    for (GLUI_Control *child : control->children)
        set_enabled(child, on);
}
} // namespace

void GLUI_Control::enable()
{
    set_enabled(this, 1);
    post_redisplay_window();
}

void GLUI_Control::disable()
{
    set_enabled(this, 0);
    post_redisplay_window();
}

bool GLUI_Control::can_draw() const
{
    return glui != nullptr && glui->glut_window_id > 0 && !hidden;
}

void GLUI_Control::init_live()
{
    if (!ptr_val)
        return;
    if (live_type == GLUI_LIVE_INT) {
        // The setter is virtual and writes its result back, so the variable is read again below. A
        // checkbox bound to a variable holding 5 ends with int_val, the variable and last_live_int
        // all at 1.
        set_int_val(*static_cast<int *>(ptr_val));
        last_live_int = *static_cast<int *>(ptr_val);
    } else if (live_type == GLUI_LIVE_FLOAT) {
        set_float_val(*static_cast<float *>(ptr_val));
        last_live_float = *static_cast<float *>(ptr_val);
    }
}

void GLUI_Control::output_live(int update_main_gfx)
{
    if (!ptr_val)
        return;
    if (live_type == GLUI_LIVE_INT) {
        *static_cast<int *>(ptr_val) = int_val;
        // Remembering the value just written keeps sync_live from taking the control's own output
        // for a change made by the program.
        last_live_int = int_val;
    } else if (live_type == GLUI_LIVE_FLOAT) {
        *static_cast<float *>(ptr_val) = float_val;
        last_live_float = float_val;
    } else {
        return;
    }
    if (update_main_gfx && glui)
        glui->post_update_main_gfx();
}

void GLUI_Control::sync_live()
{
    if (!ptr_val)
        return;
    if (live_type == GLUI_LIVE_INT) {
        int value = *static_cast<int *>(ptr_val);
        if (value != last_live_int) {
            set_int_val(value);
            last_live_int = *static_cast<int *>(ptr_val);
        }
    } else if (live_type == GLUI_LIVE_FLOAT) {
        // Since bits are compared, -0.0 written over 0.0 also counts as a change.
        float value = *static_cast<float *>(ptr_val);
        // Bitwise comparison: a NaN written by the program is seen once.
        if (memcmp(&value, &last_live_float, sizeof value) != 0) {
            set_float_val(value);
            last_live_float = *static_cast<float *>(ptr_val);
        }
    }
}

void GLUI_Control::execute_callback()
{
    if (!callback)
        return;
    int main_window = glui ? glui->main_gfx_window_id : -1;
    // Without a main graphics window the callback runs in whatever GLUT window is current.
    if (main_window <= 0) {
        callback(user_id);
        return;
    }
    int orig = glutGetWindow();
    if (main_window != orig)
        glutSetWindow(main_window);
    callback(user_id);
    // orig is 0 when no window was current before; the main window then stays current. Asking GLUT
    // again also covers a callback that switched windows itself.
    if (orig > 0 && glutGetWindow() != orig)
        glutSetWindow(orig);
}

void GLUI_Control::add_child(GLUI_Control *child)
{
    child->parent_node = this;
    // The child gets the parent's window as it stands now, null included; controls already below
    // the child are not updated.
    child->glui = glui;
    children.push_back(child);
}

bool GLUI_Control::is_interactive() const
{
    switch (type) {
    case GLUI_CONTROL_CHECKBOX:
    case GLUI_CONTROL_BUTTON:
    case GLUI_CONTROL_RADIOBUTTON:
    case GLUI_CONTROL_SLIDER:
        return true;
    default:
        return false;
    }
}

bool GLUI_Control::contains(int x, int y) const
{
    // Right and bottom edges are exclusive: x_abs 10 with w 100 covers 10 to 109, and a control of
    // zero width or height contains no point.
    return x >= x_abs && x < x_abs + w && y >= y_abs && y < y_abs + h;
}

void GLUI_Control::post_redisplay_window() const
{
    if (glui)
        glui->post_redisplay();
}

int GLUI_Control::show_pressed(int &currently_inside) const
{
    currently_inside = 1;
    post_redisplay_window();
    return 0;
}

int GLUI_Control::follow_pointer(int &currently_inside, int inside) const
{
    // Only a crossing of the control's edge causes a redraw, not every motion event.
    if (inside != currently_inside) {
        currently_inside = inside;
        post_redisplay_window();
    }
    return 0;
}
