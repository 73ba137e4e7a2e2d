// GLUI_Control: the base of every control of the panel toolkit.
//
// A control keeps its state in plain fields (value, live variable, id,
// callback, enabled flag, size and position) so that the logic runs without
// a window; drawing happens only once the control belongs to a GLUI window
// that has a GLUT window of its own.  Controls form a tree: panels and radio
// groups own their children and delete them with themselves.
#pragma once

#include <vector>

class GLUI;

// The callback of a control; receives the control's user id.
typedef void (*GLUI_Update_CB)(int id);

// A control's label: a fixed buffer, cut to 299 characters.
typedef char GLUI_String[300];

// Kind of live variable a control is bound to.
enum { GLUI_LIVE_NONE = 0, GLUI_LIVE_INT = 1, GLUI_LIVE_FLOAT = 2 };

// Control kinds.
enum {
    GLUI_CONTROL_CHECKBOX = 1,
    GLUI_CONTROL_BUTTON = 2,
    GLUI_CONTROL_RADIOBUTTON = 3,
    GLUI_CONTROL_RADIOGROUP = 4,
    GLUI_CONTROL_SLIDER = 5,
    GLUI_CONTROL_PANEL = 6,
    GLUI_CONTROL_COLUMN = 7,
    GLUI_CONTROL_SEPARATOR = 8
};

// Horizontal placement of a control inside its column.
enum { GLUI_ALIGN_LEFT = 1, GLUI_ALIGN_CENTER = 2, GLUI_ALIGN_RIGHT = 3 };

class GLUI_Control {
public:
    GLUI_Control();
    virtual ~GLUI_Control();

    // Value setters: store the value, write the live variable and have the
    // main graphics window redisplayed.
    virtual void set_int_val(int new_int);
    virtual void set_float_val(float new_float);

    // Mouse handlers get the position in GLUI window coordinates (y down).
    // down on the press, held-down on every motion while pressed (inside
    // tells whether the pointer is over the control), up on the release.
    virtual int mouse_down_handler(int local_x, int local_y);
    virtual int mouse_up_handler(int local_x, int local_y, int inside);
    virtual int mouse_held_down_handler(int local_x, int local_y, int inside);
    // A GLUT special key (GLUT_KEY_LEFT ...) with GLUT modifier bits, sent
    // to the control that holds the focus.
    virtual int special_handler(int key, int modifiers);
    // Sets w and h from the label and the control's own needs; called when
    // the window is packed.
    virtual void update_size();
    // Full drawing with the model-view at the control's top left corner
    // (translate_to_origin); x and y are not used by the stock controls.
    virtual void draw(int x, int y);

    // Label, cut to 299 characters.
    void set_name(const char *text);
    // Re-enables or disables the control and, for panels and radio
    // groups, every control inside them.  A disabled control ignores the
    // mouse and keys and draws greyed out.
    void enable();
    void disable();
    // Whether the control can be drawn: it belongs to a GLUI window that
    // has a GLUT window, and is not hidden.
    bool can_draw() const;

    // Live variable: init_live reads it into the control through the value
    // setters (a checkbox's make it 0 or 1, a slider's clamp it to the
    // limits, the others take it as it is); output_live writes the
    // control's value to it, with a redisplay of the main graphics window
    // when asked.
    void init_live();
    void output_live(int update_main_gfx);
    // For a control whose live variable changed since it was last seen:
    // set the control from it, without any callback.
    void sync_live();

    // Calls the callback with the user id while the main graphics window is
    // current; nothing without a callback.
    void execute_callback();

    // [drawing helpers] in the control's font, GLUT's bitmap Helvetica 12.
    int string_width(const char *text) const;
    void draw_string(const char *text) const;
    void draw_name(int x, int y) const;
    void draw_bkgd_box(int x_min, int x_max, int y_min, int y_max) const;
    void draw_box(int x_min, int x_max, int y_min, int y_max, float r, float g, float b) const;
    void draw_emboss_box(int x_min, int x_max, int y_min, int y_max) const;
    void draw_active_box(int x_min, int x_max, int y_min, int y_max) const;
    // Moves the model-view to the control's top left pixel centre.
    void translate_to_origin() const;
    // Makes the GLUI window current; returns the window that was current,
    // for restore_window.  -1 when the control has no window to draw in.
    int set_to_glut_window() const;
    void restore_window(int orig) const;

    // [tree]
    void add_child(GLUI_Control *child);
    // True when the control takes mouse events (buttons, checkboxes, radio
    // buttons, sliders); panels, radio groups, columns and separators do not.
    bool is_interactive() const;
    // True when x, y (GLUI window coordinates) lie inside the control.
    bool contains(int x, int y) const;

    int w, h;
    int x_abs, y_abs;
    GLUI_String name;
    int int_val;
    float float_val;
    int enabled;
    int active;
    int can_activate;
    int hidden;
    int alignment;
    int type;
    GLUI *glui;
    void *ptr_val;
    int live_type;
    int last_live_int;
    float last_live_float;
    int user_id;
    GLUI_Update_CB callback;

    GLUI_Control *parent_node;
    std::vector<GLUI_Control *> children;

protected:
    // Redraw request for the GLUI window after a change of look.
    void post_redisplay_window() const;
    // A push-style control looks pressed while the button is held with the
    // pointer inside it (its currently_inside): pressed on the press, then
    // following the pointer, each change redrawn.
    int show_pressed(int &currently_inside) const;
    int follow_pointer(int &currently_inside, int inside) const;
};
