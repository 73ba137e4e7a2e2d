// The stock controls of the panel toolkit: panels, columns, separators,
// buttons, checkboxes, radio groups and radio buttons.
//
// Each is made by a factory of the GLUI window (GLUI::add_*), which owns it;
// the program keeps plain pointers and never deletes them.
#pragma once

#include "panel/control.h"

// Border styles of a panel.
enum { GLUI_PANEL_NONE = 0, GLUI_PANEL_EMBOSSED = 1 };

// A box that stacks its controls in columns, with an optional label and an
// embossed border.  Enabling or disabling it does the same to everything
// inside.
class GLUI_Panel : public GLUI_Control {
public:
    explicit GLUI_Panel(const char *label = "", int panel_type = GLUI_PANEL_EMBOSSED);
    void update_size() override;
    void draw(int x, int y) override;

    int panel_type;
};

// Starts a new column in its panel; the bar is a vertical line between the
// columns.
class GLUI_Column : public GLUI_Control {
public:
    explicit GLUI_Column(int draw_bar);
    void update_size() override;
    void draw(int x, int y) override;

    int draw_bar;
};

// A horizontal line across its column.
class GLUI_Separator : public GLUI_Control {
public:
    GLUI_Separator();
    void update_size() override;
    void draw(int x, int y) override;
};

// A bevelled push button: it looks pressed while the mouse holds it and
// calls its callback when released over it.
class GLUI_Button : public GLUI_Control {
public:
    GLUI_Button(const char *label, int id, GLUI_Update_CB cb);
    int mouse_down_handler(int x, int y) override;
    int mouse_up_handler(int x, int y, int inside) override;
    int mouse_held_down_handler(int x, int y, int inside) override;
    void update_size() override;
    void draw(int x, int y) override;

    int currently_inside;
};

// A box with a tick bound to an int live variable (0 or 1); a click toggles
// it and calls the callback.
class GLUI_Checkbox : public GLUI_Control {
public:
    GLUI_Checkbox(const char *label, int *live, int id, GLUI_Update_CB cb);
    int mouse_down_handler(int x, int y) override;
    int mouse_up_handler(int x, int y, int inside) override;
    int mouse_held_down_handler(int x, int y, int inside) override;
    void set_int_val(int new_int) override;
    void update_size() override;
    void draw(int x, int y) override;

    int currently_inside;
};

class GLUI_RadioButton;

// A set of radio buttons bound to an int live variable holding the index
// (0, 1, 2 ... in creation order) of the selected button.
class GLUI_RadioGroup : public GLUI_Control {
public:
    GLUI_RadioGroup(int *live, int id, GLUI_Update_CB cb);
    // Selects button new_int.  A value that names no button is kept as it
    // is (not clamped), with no button selected.
    void set_int_val(int new_int) override;
    void update_size() override;
    void draw(int x, int y) override;
    // Index of a button of this group, -1 when it is not one.
    int index_of(const GLUI_Control *button) const;
};

// One button of a radio group; a click selects it and calls the group's
// callback with the group's id.
class GLUI_RadioButton : public GLUI_Control {
public:
    explicit GLUI_RadioButton(const char *label);
    int mouse_down_handler(int x, int y) override;
    int mouse_up_handler(int x, int y, int inside) override;
    int mouse_held_down_handler(int x, int y, int inside) override;
    void update_size() override;
    void draw(int x, int y) override;

    GLUI_RadioGroup *group;
    int currently_inside;
};
