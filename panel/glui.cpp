// The GLUI window (factories, focus, event dispatch, docking) and the master
// object.
#include "panel/glui.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cassert>

#include "panel/glut_callbacks.h"

// [window]

GLUI::GLUI()
    : main_panel(new GLUI_Panel("", GLUI_PANEL_NONE)), glut_window_id(-1), parent_window_id(-1),
      main_gfx_window_id(-1), window_w(0), window_h(0), bkgd_color{200, 200, 200},
      active_control(nullptr), mouse_control(nullptr)
{
    // Set by hand because the root panel never goes through add_to; the assert there and the
    // margin choice in the layout both read this pointer.
    main_panel->glui = this;
    GLUI_Master.gluis.push_back(this);
}

// The control tree is deleted while this object is still listed in GLUI_Master, and the GLUT
// window goes last. An id of -1 skips the GLUT call, which the master's destructor relies on.
GLUI::~GLUI()
{
    delete main_panel;
    GLUI_Master.remove(this);
    if (glut_window_id > 0)
        glutDestroyWindow(glut_window_id);
}

// Shared end of the factories: a null parent means main_panel, and the control joins the tree
// before pack so that it is measured and placed with the rest. Returning C spares the factories a
// cast.
template <class C>
C *GLUI::add_to(GLUI_Control *parent, C *control)
{
    if (!parent)
        parent = main_panel;
    assert(parent->glui == this && "the parent belongs to another GLUI window");
    parent->add_child(control);
    // Every addition lays out the whole tree again, so panel_width is current as soon as a factory
    // returns.
    pack();
    return control;
}

void GLUI::add_control(GLUI_Panel *parent, GLUI_Control *control) { add_to(parent, control); }

GLUI_Panel *GLUI::add_panel(const char *label, int panel_type)
{
    return add_panel_to_panel(main_panel, label, panel_type);
}

GLUI_Panel *GLUI::add_panel_to_panel(GLUI_Panel *parent, const char *label, int panel_type)
{
    return add_to(parent, new GLUI_Panel(label, panel_type));
}

GLUI_Column *GLUI::add_column(int draw_bar) { return add_column_to_panel(main_panel, draw_bar); }

GLUI_Column *GLUI::add_column_to_panel(GLUI_Panel *parent, int draw_bar)
{
    return add_to(parent, new GLUI_Column(draw_bar));
}

GLUI_Separator *GLUI::add_separator() { return add_separator_to_panel(main_panel); }

GLUI_Separator *GLUI::add_separator_to_panel(GLUI_Panel *parent)
{
    return add_to(parent, new GLUI_Separator());
}

GLUI_Button *GLUI::add_button(const char *label, int id, GLUI_Update_CB cb)
{
    return add_button_to_panel(main_panel, label, id, cb);
}

GLUI_Button *GLUI::add_button_to_panel(GLUI_Panel *parent, const char *label, int id,
                                       GLUI_Update_CB cb)
{
    return add_to(parent, new GLUI_Button(label, id, cb));
}

GLUI_Checkbox *GLUI::add_checkbox(const char *label, int *live, int id, GLUI_Update_CB cb)
{
    return add_checkbox_to_panel(main_panel, label, live, id, cb);
}

GLUI_Checkbox *GLUI::add_checkbox_to_panel(GLUI_Panel *parent, const char *label, int *live, int id,
                                           GLUI_Update_CB cb)
{
    GLUI_Checkbox *box = add_to(parent, new GLUI_Checkbox(label, live, id, cb));
    // Runs once the box is in the tree and laid out, not before.
    box->init_live();
    return box;
}

GLUI_RadioGroup *GLUI::add_radiogroup(int *live, int id, GLUI_Update_CB cb)
{
    return add_radiogroup_to_panel(main_panel, live, id, cb);
}

GLUI_RadioGroup *GLUI::add_radiogroup_to_panel(GLUI_Panel *parent, int *live, int id,
                                               GLUI_Update_CB cb)
{
    GLUI_RadioGroup *group = add_to(parent, new GLUI_RadioGroup(live, id, cb));
    group->init_live();
    return group;
}

GLUI_RadioButton *GLUI::add_radiobutton_to_group(GLUI_RadioGroup *group, const char *label)
{
    // A null group yields null, unlike the other factories, where a null parent falls back to
    // main_panel.
    if (!group)
        return nullptr;
    GLUI_RadioButton *button = new GLUI_RadioButton(label);
    button->group = group;
    // Copied once, at creation: a button added to a disabled group starts out disabled too.
    button->enabled = group->enabled;
    add_to(group, button);
    // index_of can only find the button after add_to has made it a child. The button is on when
    // its place in the group equals the group's current value.
    button->int_val = group->index_of(button) == group->int_val;
    return button;
}

void GLUI::set_main_gfx_window(int window_id) { main_gfx_window_id = window_id; }

void GLUI::post_update_main_gfx()
{
    if (main_gfx_window_id > 0)
        glutPostWindowRedisplay(main_gfx_window_id);
}

void GLUI::post_redisplay() const
{
    if (glut_window_id > 0)
        glutPostWindowRedisplay(glut_window_id);
}

namespace {
// Goes depth first and syncs a control before its children, so a radio group is read before its
// buttons.
void sync_tree(GLUI_Control *control)
{
    control->sync_live();
    for (GLUI_Control *child : control->children)
        sync_tree(child);
}

// A hidden control hides its whole subtree. Children are asked before their parent, so the deepest
// hit wins, and among overlapping siblings the first added. Disabled controls are found too;
// callers check enabled themselves.
GLUI_Control *find_in(GLUI_Control *control, int x, int y)
{
    if (control->hidden)
        return nullptr;
    for (GLUI_Control *child : control->children)
        if (GLUI_Control *hit = find_in(child, x, y))
            return hit;
    return control->is_interactive() && control->contains(x, y) ? control : nullptr;
}
} // namespace

void GLUI::sync_live() { sync_tree(main_panel); }

// [events]

void GLUI::mouse(int button, int state, int x, int y)
{
    if (button != GLUT_LEFT_BUTTON)
        return;
    if (state == GLUT_DOWN) {
        GLUI_Control *control = find_control(x, y);
        // A press on empty space or on a disabled control takes the focus away and captures
        // nothing, so the release that follows reaches no handler.
        if (!control || !control->enabled) {
            activate(nullptr);
            return;
        }
        // A control that cannot take the focus still clears the old one, and still captures the
        // mouse below.
        activate(control->can_activate ? control : nullptr);
        mouse_control = control;
        control->mouse_down_handler(x, y);
    } else {
        GLUI_Control *control = mouse_control;
        // The capture ends before the handler runs, even for a control disabled since the press,
        // which then gets no release. The handler is told whether the pointer is still inside.
        mouse_control = nullptr;
        if (control && control->enabled)
            control->mouse_up_handler(x, y, control->contains(x, y));
    }
    post_redisplay();
}

void GLUI::motion(int x, int y)
{
    // Drags go to the control that took the press, wherever the pointer is now. Unlike mouse and
    // special, this posts no redisplay of its own.
    GLUI_Control *control = mouse_control;
    if (control && control->enabled)
        control->mouse_held_down_handler(x, y, control->contains(x, y));
}

void GLUI::special(int key, int modifiers)
{
    GLUI_Control *control = active_control;
    // A disabled control may keep the focus, but its keys are dropped.
    if (control && control->enabled) {
        control->special_handler(key, modifiers);
        post_redisplay();
    }
}

void GLUI::activate(GLUI_Control *control)
{
    if (active_control == control)
        return;
    // The old control's flag is cleared before the new one's is set, so the two pointers and flags
    // change hands together and a redraw is posted only on a real change.
    if (active_control)
        active_control->active = 0;
    active_control = control;
    if (control)
        control->active = 1;
    post_redisplay();
}

GLUI_Control *GLUI::find_control(int x, int y) const { return find_in(main_panel, x, y); }

// Compares pointers only and never touches the control, so it can be called while the control is
// being destroyed.
void GLUI::forget(const GLUI_Control *control)
{
    if (active_control == control)
        active_control = nullptr;
    if (mouse_control == control)
        mouse_control = nullptr;
}

void GLUI::dock()
{
    // pack calls this on every addition, also for a GLUI without a GLUT window, where there is
    // nothing to move.
    if (glut_window_id <= 0 || parent_window_id <= 0)
        return;
    // The GLUT size, position and reshape calls act on the current window, so the caller's window
    // is remembered here and made current again at the end.
    int orig = glutGetWindow();
    glutSetWindow(parent_window_id);
    int parent_w = glutGet(GLUT_WINDOW_WIDTH);
    int parent_h = glutGet(GLUT_WINDOW_HEIGHT);
    int width = std::max(panel_width(), 1);
    glutSetWindow(glut_window_id);
    // With a parent 800 wide and a panel 200 wide, x is 600. A panel wider than its parent gets a
    // negative x, which keeps the right edges aligned.
    glutPositionWindow(parent_w - width, 0);
    glutReshapeWindow(width, std::max(parent_h, 1));
    if (orig > 0)
        glutSetWindow(orig);
}

// [master]

GLUI_Master_Object GLUI_Master;

GLUI_Master_Object::GLUI_Master_Object() = default;

// At exit the controls go with their windows; GLUT may be gone by then, so
// its windows are left to the process end.
GLUI_Master_Object::~GLUI_Master_Object()
{
    // Iterates over a copy because each delete calls remove, which erases from gluis and would
    // invalidate the loop's iterators.
    std::vector<GLUI *> left = gluis;
    for (GLUI *glui : left) {
        glui->glut_window_id = -1;
        delete glui;
    }
}

GLUI *GLUI_Master_Object::create_glui_subwindow(int parent_window, int position)
{
    // GLUT_INIT_STATE may be queried before glutInit, so it is tested ahead of the other GLUT
    // calls, which freeglut refuses until then.
    if (position != GLUI_SUBWINDOW_RIGHT || parent_window <= 0 || !glutGet(GLUT_INIT_STATE))
        return nullptr;
    int orig = glutGetWindow();
    glutSetWindow(parent_window);
    // Setting an unknown window leaves the current one as it was, so a mismatch means the parent
    // does not exist and there is nothing to restore.
    if (glutGetWindow() != parent_window)
        return nullptr;
    int parent_w = glutGet(GLUT_WINDOW_WIDTH);
    int parent_h = glutGet(GLUT_WINDOW_HEIGHT);

    GLUI *glui = new GLUI();
    glui->parent_window_id = parent_window;
    // The panel needs no depth buffer, whatever the program asked for.
    unsigned int mode = unsigned(glutGet(GLUT_INIT_DISPLAY_MODE));
    // The display mode is global and applies to windows created later, so the program's value is
    // put back right after the subwindow is made.
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    int width = std::max(glui->panel_width(), 1);
    glui->glut_window_id = glutCreateSubWindow(parent_window, std::max(parent_w - width, 0), 0,
                                               width, std::max(parent_h, 1));
    glutInitDisplayMode(mode);
    // glutCreateSubWindow makes the new window current, so these callbacks attach to the panel and
    // not to the parent.
    glutDisplayFunc(glui_display_func);
    glutReshapeFunc(glui_reshape_func);
    glutMouseFunc(glui_mouse_func);
    glutMotionFunc(glui_motion_func);
    glutSpecialFunc(glui_special_func);
    glui->reshape(width, std::max(parent_h, 1));

    // The parent's reshape must re-dock the panel even when the program
    // registers none through us.
    glutSetWindow(parent_window);
    callbacks_for(parent_window, true);
    // Replaces a reshape function set directly with glutReshapeFunc; only one registered through
    // set_glutReshapeFunc is still called.
    glutReshapeFunc(glui_main_reshape_func);

    // Docks at the packed size: an empty main panel is 6 + 0 + 6 = 12 wide.
    glui->pack();
    if (orig > 0)
        glutSetWindow(orig);
    return glui;
}

// The pointer leads into a vector, so a later call that creates an entry may invalidate it; use it
// at once and do not store it.
GLUI_Master_Object::WindowCallbacks *GLUI_Master_Object::callbacks_for(int window_id, bool create)
{
    for (WindowCallbacks &cb : window_callbacks)
        if (cb.window_id == window_id)
            return &cb;
    if (!create)
        return nullptr;
    window_callbacks.push_back({window_id, nullptr, nullptr, nullptr});
    return &window_callbacks.back();
}

void GLUI_Master_Object::set_glutMouseFunc(void (*f)(int, int, int, int))
{
    int window = glutGetWindow();
    // With no current window the registration is silently dropped.
    if (window <= 0)
        return;
    callbacks_for(window, true)->mouse = f;
    glutMouseFunc(glui_main_mouse_func);
}

void GLUI_Master_Object::set_glutKeyboardFunc(void (*f)(unsigned char, int, int))
{
    int window = glutGetWindow();
    if (window <= 0)
        return;
    callbacks_for(window, true)->keyboard = f;
    glutKeyboardFunc(glui_main_keyboard_func);
}

void GLUI_Master_Object::set_glutReshapeFunc(void (*f)(int, int))
{
    int window = glutGetWindow();
    if (window <= 0)
        return;
    // A null f is allowed: the toolkit's handler stays installed and sets the viewport itself.
    callbacks_for(window, true)->reshape = f;
    glutReshapeFunc(glui_main_reshape_func);
}

// Panels dock on the right, so the origin stays 0, 0 and only the width shrinks: 800 with two
// panels of 200 leaves 400. Without a current window the area is 0 by 0.
void GLUI_Master_Object::get_viewport_area(int *x, int *y, int *w, int *h)
{
    int window = glutGetWindow();
    int width = window > 0 ? glutGet(GLUT_WINDOW_WIDTH) : 0;
    int height = window > 0 ? glutGet(GLUT_WINDOW_HEIGHT) : 0;
    for (const GLUI *glui : gluis)
        if (glui->parent_window_id == window && glui->glut_window_id > 0)
            width -= glui->panel_width();
    *x = 0;
    *y = 0;
    *w = std::max(width, 0);
    *h = std::max(height, 0);
}

void GLUI_Master_Object::auto_set_viewport()
{
    int x, y, w, h;
    get_viewport_area(&x, &y, &w, &h);
    glViewport(x, y, w, h);
}

void GLUI_Master_Object::sync_live_all()
{
    for (GLUI *glui : gluis)
        glui->sync_live();
}

// GLUT reports 0 for no current window, which never matches the -1 of a GLUI without a window.
GLUI *GLUI_Master_Object::find_glui_by_window_id(int window_id) const
{
    for (GLUI *glui : gluis)
        if (glui->glut_window_id == window_id)
            return glui;
    return nullptr;
}

void GLUI_Master_Object::remove(GLUI *glui)
{
    gluis.erase(std::remove(gluis.begin(), gluis.end(), glui), gluis.end());
}
