// The stock controls: construction, sizes and event handling.  Drawing is in
// panel/draw.cpp, placement in panel/layout.cpp.
#include "panel/controls.h"

#include <cstddef>

#include "panel/glui.h"

// Sizes of the stock controls, in pixels.
namespace {
const int button_width = 100;
const int button_height = 23;
// The drawing code has these sizes as literals: the box spans pixels 0 to 12 and the label starts
// at x = 19, which is tick_box + tick_text_gap. Changing a value here means changing it there too.
const int tick_box = 13; // checkbox square and radio circle
const int tick_text_gap = 6;
const int tick_height = 15;
const int separator_height = 8;
const int column_gap = 10;
} // namespace

// [panel, column, separator]

GLUI_Panel::GLUI_Panel(const char *label, int type_of_panel) : panel_type(type_of_panel)
{
    type = GLUI_CONTROL_PANEL;
    set_name(label);
}

// A panel's size comes from its contents (panel/layout.cpp).
void GLUI_Panel::update_size() {}

GLUI_Column::GLUI_Column(int bar) : draw_bar(bar) { type = GLUI_CONTROL_COLUMN; }

void GLUI_Column::update_size()
{
    // The bar is drawn at w / 2, so 5 pixels in, and runs from 0 to h. It has no length until h is
    // raised above the 0 set here.
    w = column_gap;
    h = 0;
}

GLUI_Separator::GLUI_Separator() { type = GLUI_CONTROL_SEPARATOR; }

void GLUI_Separator::update_size()
{
    w = 0; // stretched to its column
    h = separator_height;
}

// [button]

GLUI_Button::GLUI_Button(const char *label, int id, GLUI_Update_CB cb) : currently_inside(0)
{
    type = GLUI_CONTROL_BUTTON;
    set_name(label);
    user_id = id;
    callback = cb;
    alignment = GLUI_ALIGN_CENTER;
}

int GLUI_Button::mouse_down_handler(int, int) { return show_pressed(currently_inside); }

int GLUI_Button::mouse_held_down_handler(int, int, int inside)
{
    return follow_pointer(currently_inside, inside);
}

int GLUI_Button::mouse_up_handler(int, int, int inside)
{
    // Cleared before the callback runs, so any redraw from here on shows the button raised. A
    // release outside still gets this redraw but calls nothing, which lets the user cancel a press
    // by dragging off.
    currently_inside = 0;
    post_redisplay_window();
    if (inside) {
        execute_callback();
        if (glui)
            glui->post_update_main_gfx();
    }
    return 0;
}

void GLUI_Button::update_size()
{
    // The label is drawn centred, so the 20 leaves 10 pixels on each side. A 95-pixel label gives
    // w = 115, while a 70-pixel one gives 90 and is widened to 100.
    int text = string_width(name) + 20;
    w = text > button_width ? text : button_width;
    h = button_height;
}

// [checkbox]

GLUI_Checkbox::GLUI_Checkbox(const char *label, int *live, int id, GLUI_Update_CB cb)
    : currently_inside(0)
{
    type = GLUI_CONTROL_CHECKBOX;
    set_name(label);
    ptr_val = live;
    // Without a variable the checkbox is unbound and keeps its state in int_val alone.
    live_type = live ? GLUI_LIVE_INT : GLUI_LIVE_NONE;
    user_id = id;
    callback = cb;
}

int GLUI_Checkbox::mouse_down_handler(int, int) { return show_pressed(currently_inside); }

int GLUI_Checkbox::mouse_held_down_handler(int, int, int inside)
{
    return follow_pointer(currently_inside, inside);
}

int GLUI_Checkbox::mouse_up_handler(int, int, int inside)
{
    currently_inside = 0;
    if (inside) {
        // The new value is set before the callback, so the callback already sees the toggled
        // state.
        set_int_val(!int_val);
        execute_callback();
        if (glui)
            glui->post_update_main_gfx();
    }
    post_redisplay_window();
    return 0;
}

// The value is a tick: anything non-zero shows as 1.
void GLUI_Checkbox::set_int_val(int new_int) { GLUI_Control::set_int_val(new_int != 0); }

void GLUI_Checkbox::update_size()
{
    w = tick_box + tick_text_gap + string_width(name) + 2;
    h = tick_height;
}

// [radio group and radio button]

GLUI_RadioGroup::GLUI_RadioGroup(int *live, int id, GLUI_Update_CB cb)
{
    type = GLUI_CONTROL_RADIOGROUP;
    ptr_val = live;
    live_type = live ? GLUI_LIVE_INT : GLUI_LIVE_NONE;
    user_id = id;
    callback = cb;
}

// A value that names no button selects none and is kept as it is.
void GLUI_RadioGroup::set_int_val(int new_int)
{
    // Counts the buttons in child order: with three of them, new_int = 2 sets their flags to 0, 0,
    // 1, and new_int = 5 sets all three to 0.
    int index = 0;
    for (GLUI_Control *child : children)
        child->int_val = (index++ == new_int);
    GLUI_Control::set_int_val(new_int);
}

// A radio group's size comes from its buttons (panel/layout.cpp).
void GLUI_RadioGroup::update_size() {}

// The group has no look of its own; the window's redraw visits its buttons as children.
void GLUI_RadioGroup::draw(int, int) {}

// Searches the same list, in the same order, that set_int_val counts through, so the index found
// here selects that very button.
int GLUI_RadioGroup::index_of(const GLUI_Control *button) const
{
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == button)
            return int(i);
    return -1;
}

GLUI_RadioButton::GLUI_RadioButton(const char *label) : group(nullptr), currently_inside(0)
{
    type = GLUI_CONTROL_RADIOBUTTON;
    set_name(label);
}

int GLUI_RadioButton::mouse_down_handler(int, int) { return show_pressed(currently_inside); }

int GLUI_RadioButton::mouse_held_down_handler(int, int, int inside)
{
    return follow_pointer(currently_inside, inside);
}

int GLUI_RadioButton::mouse_up_handler(int, int, int inside)
{
    currently_inside = 0;
    post_redisplay_window();
    // A button without a group only redraws. The value and callback belong to the group, and
    // clicking the button already selected still runs that callback.
    if (inside && group) {
        group->set_int_val(group->index_of(this));
        group->execute_callback();
        if (glui)
            glui->post_update_main_gfx();
    }
    return 0;
}

void GLUI_RadioButton::update_size()
{
    w = tick_box + tick_text_gap + string_width(name) + 2;
    h = tick_height;
}
