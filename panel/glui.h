// The GLUI window and the master object: a control panel docked inside a
// GLUT window, in GLUI's names.
//
// GLUI_Master (a global) creates panel subwindows, takes the main window's
// mouse, keyboard and reshape callbacks and passes them on, sets the 3D
// viewport to the window less its panels and re-reads live variables.  A GLUI
// window owns its controls; its factories return plain pointers.  The toolkit
// needs no idle callback and leaves the main window's display and motion
// callbacks to the program.
#pragma once

#include <vector>

#include "panel/control.h"
#include "panel/controls.h"

class GLUI_Slider;

// Where a subwindow docks in its parent window.
enum { GLUI_SUBWINDOW_RIGHT = 2 };

// Data types of a slider.
enum { GLUI_SLIDER_INT = 1, GLUI_SLIDER_FLOAT = 2 };

class GLUI {
public:
    // A window with no GLUT window of its own: controls work but draw
    // nothing.  GLUI_Master.create_glui_subwindow makes the real ones.
    GLUI();
    ~GLUI();
    GLUI(const GLUI &) = delete;
    GLUI &operator=(const GLUI &) = delete;

    // [factories] Each adds to the named panel (main_panel without one),
    // lays the window out again and returns the control.  live may be null.
    GLUI_Panel *add_panel(const char *label, int panel_type = GLUI_PANEL_EMBOSSED);
    GLUI_Panel *add_panel_to_panel(GLUI_Panel *parent, const char *label,
                                   int panel_type = GLUI_PANEL_EMBOSSED);
    GLUI_Column *add_column(int draw_bar = 1);
    GLUI_Column *add_column_to_panel(GLUI_Panel *parent, int draw_bar = 1);
    GLUI_Separator *add_separator();
    GLUI_Separator *add_separator_to_panel(GLUI_Panel *parent);
    GLUI_Button *add_button(const char *label, int id = -1, GLUI_Update_CB cb = nullptr);
    GLUI_Button *add_button_to_panel(GLUI_Panel *parent, const char *label, int id = -1,
                                     GLUI_Update_CB cb = nullptr);
    GLUI_Checkbox *add_checkbox(const char *label, int *live = nullptr, int id = -1,
                                GLUI_Update_CB cb = nullptr);
    GLUI_Checkbox *add_checkbox_to_panel(GLUI_Panel *parent, const char *label, int *live = nullptr,
                                         int id = -1, GLUI_Update_CB cb = nullptr);
    GLUI_RadioGroup *add_radiogroup(int *live = nullptr, int id = -1, GLUI_Update_CB cb = nullptr);
    GLUI_RadioGroup *add_radiogroup_to_panel(GLUI_Panel *parent, int *live = nullptr, int id = -1,
                                             GLUI_Update_CB cb = nullptr);
    GLUI_RadioButton *add_radiobutton_to_group(GLUI_RadioGroup *group, const char *label);
    // Slider factories (app/slider.cpp): data_type GLUI_SLIDER_INT or
    // GLUI_SLIDER_FLOAT, live an int or float; null for another data type.
    GLUI_Slider *add_slider_to_panel(GLUI_Panel *panel, const char *label, int data_type, float low,
                                     float high, void *live, int id, GLUI_Update_CB cb);
    GLUI_Slider *add_slider(const char *label, int data_type, float low, float high, void *live,
                            int id, GLUI_Update_CB cb);

    // Adds a control made elsewhere (the slider factories) to a panel
    // (main_panel for null) and lays the window out again.
    void add_control(GLUI_Panel *parent, GLUI_Control *control);

    // The window redisplayed after every control event.
    void set_main_gfx_window(int window_id);
    // Posts a redisplay of the main graphics window (none set: nothing).
    void post_update_main_gfx();
    // Re-reads every live variable of this window (no callbacks).
    void sync_live();

    // [layout] Sizes every control, places it and re-docks the window.
    void pack();
    // Width of the packed panel.
    int panel_width() const;

    // [events] in GLUI window coordinates (y down); fed by the GLUT
    // callbacks of panel/glut_callbacks.cpp.
    void mouse(int button, int state, int x, int y);
    void motion(int x, int y);
    void special(int key, int modifiers);
    void display();
    void reshape(int width, int height);
    // Moves and sizes the subwindow to the right edge of its parent.
    void dock();
    // Gives the keyboard focus to a control (null takes it away).
    void activate(GLUI_Control *control);
    // The interactive control under x, y (enabled or not); null if none.
    GLUI_Control *find_control(int x, int y) const;
    // Forgets a control that is going away (focus, mouse capture).
    void forget(const GLUI_Control *control);
    // Posts a redisplay of the panel window itself.
    void post_redisplay() const;

    GLUI_Panel *main_panel;
    int glut_window_id;     // the panel's own GLUT window, -1 when none
    int parent_window_id;   // the window it is docked in, -1 when none
    int main_gfx_window_id; // -1 when none
    int window_w, window_h; // size of the panel window
    unsigned char bkgd_color[3];
    GLUI_Control *active_control; // keyboard focus
    GLUI_Control *mouse_control;  // holds the mouse between press and release

private:
    template <class C>
    C *add_to(GLUI_Control *parent, C *control);
};

// The master object: one global, GLUI_Master.
class GLUI_Master_Object {
public:
    GLUI_Master_Object();
    ~GLUI_Master_Object();

    // A panel docked in parent_window (GLUI_SUBWINDOW_RIGHT); null when
    // the window does not exist or the position is another one.
    GLUI *create_glui_subwindow(int parent_window, int position);
    // Registers the current window's callbacks; the toolkit installs its
    // own and passes every event on (reshape after re-docking its panels).
    void set_glutMouseFunc(void (*f)(int button, int state, int x, int y));
    void set_glutKeyboardFunc(void (*f)(unsigned char key, int x, int y));
    void set_glutReshapeFunc(void (*f)(int width, int height));
    // glViewport over the current window less its docked panels.
    void auto_set_viewport();
    // Viewport that auto_set_viewport sets, for the current window.
    void get_viewport_area(int *x, int *y, int *w, int *h);
    // Re-reads every live variable of every window; calls no callback.
    void sync_live_all();

    GLUI *find_glui_by_window_id(int window_id) const;
    // Forgets a GLUI window that is being deleted.
    void remove(GLUI *glui);

    // Callbacks registered for a main window.
    struct WindowCallbacks {
        int window_id;
        void (*mouse)(int, int, int, int);
        void (*keyboard)(unsigned char, int, int);
        void (*reshape)(int, int);
    };
    WindowCallbacks *callbacks_for(int window_id, bool create);

    std::vector<GLUI *> gluis;
    std::vector<WindowCallbacks> window_callbacks;
};

extern GLUI_Master_Object GLUI_Master;
