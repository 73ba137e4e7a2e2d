// GLUI_Slider: a horizontal slider for the control panel.
//
// A framed box with the label at the top left, the value at the top right
// (cut with "~" when it does not fit) and a bevelled knob in a groove.  It
// edits an int or a float between two limits, by the mouse and by the left
// and right arrow keys (Shift, Ctrl and Alt give finer steps), and binds a
// live variable.  Made by GLUI::add_slider_to_panel and GLUI::add_slider.
//
// Geometry in the control's own pixels (x right, y down): the knob travels
// from x = 9 to x = w - 9; graduations (0: one per pixel of travel) set the
// number of knob positions.
#pragma once

#include "panel/glui.h"

class GLUI_Slider : public GLUI_Control {
public:
    GLUI_Slider();
    ~GLUI_Slider() override;

    // Clamp to the limits (below -> low, else above -> high), store, write
    // the live variable with a redisplay of the main graphics window, and
    // redraw the value and knob when the control can be drawn.
    void set_int_val(int new_int) override;
    void set_float_val(float new_float) override;
    // Mouse: the value follows the pointer; each calls the callback.
    int mouse_down_handler(int local_x, int local_y) override;
    int mouse_up_handler(int local_x, int local_y, int inside) override;
    int mouse_held_down_handler(int local_x, int local_y, int inside) override;
    // GLUT_KEY_LEFT / GLUT_KEY_RIGHT move the knob one position; Shift
    // halves the step, Ctrl makes it ten times and Alt a hundred times
    // smaller.  Other keys or modifier sets do nothing.
    int special_handler(int key, int modifiers) override;
    // Inside a GLUI window: height 42, width at least the room for the
    // label, "~" and a seven-digit value.
    void update_size() override;
    void draw(int x, int y) override;

    // Limits in the wrong order print a notice on stderr and change
    // nothing.  A value outside the new limits becomes the low limit.  The
    // float limits also set the int limits to their truncated values, and
    // the int limits set the float limits.
    void set_float_limits(float low, float high);
    void set_int_limits(int low, int high);
    // Number of knob positions (0: one per pixel); a negative one is ignored.
    void set_num_graduations(int grads);

    // Sets the value from a mouse position in control coordinates.
    void upate_knob(int x, int y);

    // [drawing steps]
    void draw_val();
    void draw_knob();
    void draw_knob_rect(int x, int inset_l, int inset_r, int inset_t, int inset_b, unsigned char r,
                        unsigned char g, unsigned char b);
    void draw_slider();
    // Quick update of value and knob after a change.
    void redraw();

    // The value text as draw_val shows it, cut with "~" to its room.
    void value_text(char *buffer, int size) const;

    int pressed;
    int data_type;
    float float_low, float_high;
    int int_low, int_high;
    int graduations;

private:
    // One form of the value set (and clamped), then the other made to
    // follow it.
    void set_int_then_float(int new_int);
    void set_float_then_int(float new_float);
    int positions() const;
    void after_event();
};
