// GLUI_Slider: value from the knob position (linear over the travel, with
// an optional number of graduations), arrow-key stepping with finer steps
// under modifiers, and the framed drawing with a bevelled knob.
#include "app/slider.h"

#include <GL/glut.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Truncation toward zero that stays defined for values an int cannot hold
// (NaN gives 0).
int truncate_to_int(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(INT_MIN))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

// The cut-offs sit at 9.2e18, a little inside the 64-bit range (about 9.223e18), because INT64_MAX
// itself has no exact double: it rounds up to 2^63, which the cast could not hold.
int64_t truncate_to_int64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -9.2e18)
        return INT64_MIN;
    if (v >= 9.2e18)
        return INT64_MAX;
    return int64_t(v);
}

// Position of the knob as a fraction of the travel; a slider of one
// position (or none) stays at the low end.
double fraction(int64_t pos, int64_t n) { return n <= 1 ? 0.0 : double(pos) / double(n - 1); }

// Pixels kept free at each end of the groove. At w = 100 the knob centre runs from 9 to 91, which
// is 82 steps or 83 places; hence w - 18 and w - 17 in the code below.
const int margin = 9;

// high - low, in single precision as long as that holds it; limits far
// apart (beyond the largest float) get the exact difference instead of an
// infinity that would turn the low end into NaN.
double span(float low, float high)
{
    float d = high - low;
    return std::isinf(d) ? double(high) - double(low) : double(d);
}

// trunc(n x (value - low) / (high - low)) in single precision; in double
// where single precision overflows on the way.
int64_t float_position(int64_t n, float value, float low, float high)
{
    // high must differ from low; special_handler handles equal limits before calling. With n = 83
    // and the value 50 between 0 and 100, 4150 / 100 gives 41.5, so position 41.
    float offset = value - low;
    float scaled = float(n) * offset;
    if (std::isinf(offset) || std::isinf(scaled) || std::isinf(high - low))
        return truncate_to_int64(double(n) * span(low, value) / span(low, high));
    return truncate_to_int64(scaled / (high - low));
}

} // namespace

GLUI_Slider::GLUI_Slider()
    : pressed(0), data_type(GLUI_SLIDER_INT), float_low(0.0f), float_high(100.0f), int_low(0),
      int_high(100), graduations(0)
{
    snprintf(name, sizeof name, "Slider: %p", static_cast<void *>(this));
    type = GLUI_CONTROL_SLIDER;
    w = 100;
    h = 80;
    alignment = GLUI_ALIGN_CENTER;
    can_activate = 1;
    live_type = GLUI_LIVE_NONE;
}

GLUI_Slider::~GLUI_Slider() = default;

// [values and limits]

void GLUI_Slider::set_int_val(int new_int)
{
    if (new_int < int_low)
        new_int = int_low;
    else if (new_int > int_high)
        new_int = int_high;
    int_val = new_int;
    output_live(true);
    if (can_draw())
        redraw();
}

void GLUI_Slider::set_float_val(float new_float)
{
    if (new_float < float_low)
        new_float = float_low;
    else if (new_float > float_high)
        new_float = float_high;
    float_val = new_float;
    output_live(true);
    if (can_draw())
        redraw();
}

void GLUI_Slider::set_int_then_float(int new_int)
{
    // The float follows int_val rather than new_int, so it starts from the clamped value. Both
    // setters write the live variable and redraw.
    set_int_val(new_int);
    set_float_val(float(int_val));
}

void GLUI_Slider::set_float_then_int(float new_float)
{
    // The int is the clamped float cut toward zero: 3.7 gives 3 and -3.7 gives -3.
    set_float_val(new_float);
    set_int_val(truncate_to_int(float_val));
}

void GLUI_Slider::set_float_limits(float low, float high)
{
    // A NaN limit is refused like limits in the wrong order.
    if (!(low <= high)) {
        fprintf(stderr, "GLUI_Slider::set_float_limits - Ignoring: low > hi\n");
        return;
    }
    float_low = low;
    float_high = high;
    if (float_val < low || float_val > high) {
        set_float_then_int(low);
    }
    int_low = truncate_to_int(low);
    int_high = truncate_to_int(high);
}

void GLUI_Slider::set_int_limits(int low, int high)
{
    if (low > high) {
        fprintf(stderr, "GLUI_Slider::set_int_limits - Ignoring: low > hi\n");
        return;
    }
    int_low = low;
    int_high = high;
    if (int_val < low || int_val > high) {
        set_int_then_float(low);
    }
    // A float holds whole numbers exactly only up to 2^24, so larger int limits may be rounded
    // here; int_low and int_high stay exact.
    float_low = float(low);
    float_high = float(high);
}

void GLUI_Slider::set_num_graduations(int grads)
{
    if (grads >= 0)
        graduations = grads;
}

int GLUI_Slider::positions() const { return graduations ? graduations : w - 17; }

// [mouse and keys]

void GLUI_Slider::upate_knob(int x, int)
{
    if (x < margin)
        x = margin;
    // This clamp has to come second. In a control 18 pixels wide or narrower it leaves x at w -
    // margin, which takes the branch below that does not divide by w - 18.
    if (x > w - margin)
        x = w - margin;
    int64_t n = positions();
    int64_t pos;
    // The right end needs its own case, since the formula would give n there, one past the last
    // position. Elsewhere, at w = 100 without graduations, x = 50 gives 83 * 41 / 82 = 41.5, so
    // position 41 of 0 to 82 and a fraction of 0.5.
    if (x == w - margin)
        pos = n - 1;
    else // here 9 <= x < w - 9, so w - 18 >= 1
        pos = truncate_to_int64(double(n) * double(x - margin) / double(w - 18));
    double frac = fraction(pos, n);
    if (data_type == GLUI_SLIDER_INT) {
        // The 0.5 is added before the cut: between 0 and 100 a fraction of 0.506 gives 51.1, so 51
        // rather than 50. The setter's clamp catches anything beyond the limits.
        int v = truncate_to_int(double(int_low) + 0.5 +
                                (double(int_high) - double(int_low)) * frac);
        set_int_then_float(v);
    } else {
        float v = float(float_low + span(float_low, float_high) * frac);
        set_float_then_int(v);
    }
}

void GLUI_Slider::after_event()
{
    // The callback comes last, when the value is already stored and the live variable written, so
    // it sees the new state.
    redraw();
    if (glui)
        glui->post_update_main_gfx();
    execute_callback();
}

int GLUI_Slider::mouse_down_handler(int local_x, int local_y)
{
    // Set before the knob moves, because the setters reached from upate_knob already redraw and
    // draw_knob picks its face colours from this flag.
    pressed = 1;
    upate_knob(local_x - x_abs, local_y - y_abs);
    after_event();
    return 0;
}

int GLUI_Slider::mouse_up_handler(int local_x, int local_y, int)
{
    pressed = 0;
    upate_knob(local_x - x_abs, local_y - y_abs);
    after_event();
    return 0;
}

int GLUI_Slider::mouse_held_down_handler(int local_x, int local_y, int)
{
    // A pointer dragged past either end keeps the knob at that end, as upate_knob clamps x; the y
    // it is given plays no part.
    upate_knob(local_x - x_abs, local_y - y_abs);
    after_event();
    return 0;
}

int GLUI_Slider::special_handler(int key, int modifiers)
{
    int64_t n = positions();
    // n positions have n - 1 steps between them, so the steps are multiplied and one is added
    // back. 83 positions become 165, 821 or 8201, and both ends stay reachable. Shift is tested
    // first and wins when several modifiers are held.
    if (modifiers & GLUT_ACTIVE_SHIFT)
        n = 2 * n - 1;
    else if (modifiers & GLUT_ACTIVE_CTRL)
        n = (n - 1) * 10 + 1;
    else if (modifiers & GLUT_ACTIVE_ALT)
        n = (n - 1) * 100 + 1;
    else if (modifiers)
        return 0;

    // The current position is worked out from the value, not remembered. Equal limits would divide
    // by zero, and a value at the high limit would give n, so both have their own case.
    int64_t pos;
    if (data_type == GLUI_SLIDER_INT) {
        if (int_low == int_high)
            pos = 0;
        else if (int_val == int_high)
            pos = n - 1;
        else
            // n reaches 100 x INT_MAX and the span 2^32: the product needs
            // more than 64 bits.
            pos = int64_t(__int128(n) * (int64_t(int_val) - int_low) /
                          (int64_t(int_high) - int_low));
    } else {
        if (float_low == float_high)
            pos = 0;
        else if (float_val == float_high)
            pos = n - 1;
        else
            pos = float_position(n, float_val, float_low, float_high);
    }

    // Both moves stop at the ends of 0 to n - 1. Any other key leaves before the value is touched
    // or the callback runs.
    if (key == GLUT_KEY_LEFT) {
        pos = pos - 1 < 0 ? 0 : pos - 1;
    } else if (key == GLUT_KEY_RIGHT) {
        pos = pos + 1 > n - 1 ? n - 1 : pos + 1;
    } else {
        return 0;
    }
    double frac = fraction(pos, n);

    if (data_type == GLUI_SLIDER_INT) {
        int v = truncate_to_int(double(int_low) + (double(int_high) - double(int_low)) * frac);
        // A step too small to change the value still moves it by one.
        if (v == int_val) {
            // With Ctrl, 821 positions and the value 50 between 0 and 100, the position goes from
            // 410 to 411, and 411 / 820 of the span is 50.1, cut back to 50; this makes it 51. The
            // limit tests keep the extra step in range.
            if (key == GLUT_KEY_LEFT && v > int_low)
                v = v - 1;
            else if (key == GLUT_KEY_RIGHT && v < int_high)
                v = v + 1;
        }
        set_int_then_float(v);
    } else {
        float v = float(float_low + span(float_low, float_high) * frac);
        set_float_then_int(v);
    }
    // This runs even when the value was already at its limit, so the callback can be called
    // without a change.
    after_event();
    return 0;
}

void GLUI_Slider::update_size()
{
    if (!glui)
        return;
    h = 42;
    int min_w = string_width(name) + string_width("~") + 10 + string_width("0000000") + 9;
    if (w < min_w)
        w = min_w;
}

// [drawing]

void GLUI_Slider::draw(int, int)
{
    if (!can_draw())
        return;
    int orig = set_to_glut_window();
    int label_w = string_width(name);
    draw_emboss_box(0, w, 6, h);
    // Clears a gap in the top edge of the frame for the label, so it must follow the frame and
    // precede the name.
    draw_bkgd_box(5, label_w + 9, 0, 14);
    draw_name(8, 10);
    draw_slider();
    draw_active_box(6, label_w + 9, 0, 13);
    restore_window(orig);
}

void GLUI_Slider::value_text(char *buffer, int size) const
{
    char text[200];
    if (data_type == GLUI_SLIDER_INT)
        snprintf(text, sizeof text, "%d", int_val);
    else
        snprintf(text, sizeof text, "%.3g", double(float_val));
    int room = (w + 1) - (string_width(name) + 20);
    if (string_width(text) > room) {
        // The room for "~" is taken off before trimming, so the cut text and the mark fit
        // together. When even one character is too wide, "~" is left alone.
        room -= string_width("~");
        size_t len = strlen(text);
        while (len > 0 && string_width(text) > room)
            text[--len] = '\0';
        strcat(text, "~");
    }
    snprintf(buffer, size_t(size), "%s", text);
}

void GLUI_Slider::draw_val()
{
    char text[200];
    value_text(text, sizeof text);
    draw_bkgd_box(string_width(name) + 13, w - 5, 11, 20);
    // glRasterPos latches the current colour for the bitmap text that follows, so the colour has
    // to be set first.
    glColor3f(0.0f, 0.0f, 0.0f);
    glRasterPos2i(w - string_width(text) - 4, 19);
    draw_string(text);
}

void GLUI_Slider::draw_knob_rect(int x, int inset_l, int inset_r, int inset_t, int inset_b,
                                 unsigned char r, unsigned char g, unsigned char b)
{
    draw_box(x + inset_l - 4, x + 3 - inset_r, 22 + inset_t, 39 - inset_b, r / 255.0f, g / 255.0f,
             b / 255.0f);
}

void GLUI_Slider::draw_knob()
{
    // Wipes the old knob wherever it stood. The knob reaches from x - 4 to x + 3, so over its
    // travel it covers 5 to w - 6, just the width of this box.
    draw_bkgd_box(5, w - 6, 22, 39);
    draw_emboss_box(margin, w - margin, 29, 32);

    float value, low, high;
    if (data_type == GLUI_SLIDER_INT) {
        value = float(int_val);
        low = float(int_low);
        high = float(int_high);
    } else {
        value = float_val;
        low = float_low;
        high = float_high;
    }
    int x;
    // Compared after the conversion to float, which also catches different int limits that round
    // to the same float and would divide by zero below. At w = 100 the value 50 between 0 and 100
    // gives 9 + 41.5, so x = 50.
    if (low == high)
        x = margin;
    else if (value == high)
        x = w - margin;
    else
        x = truncate_to_int(float(margin) + float(w - 17) * (value - low) / (high - low));

    const unsigned char *bg = glui->bkgd_color;
    // Painted from the outside in, each box covering part of the last: what stays visible is a
    // light edge at the left and top, and a black and a grey one at the right and bottom. Changing
    // the order would hide edges.
    draw_knob_rect(x, 0, 0, 0, 0, bg[0], bg[1], bg[2]);
    draw_knob_rect(x, 1, 0, 1, 0, 0, 0, 0);
    draw_knob_rect(x, 0, 1, 0, 1, 254, 254, 254);
    if (pressed)
        draw_knob_rect(x, 1, 1, 1, 1, 218, 218, 218);
    else
        draw_knob_rect(x, 1, 1, 1, 1, bg[0], bg[1], bg[2]);
    draw_knob_rect(x, 2, 1, 2, 1, 115, 115, 115);
    if (pressed)
        draw_knob_rect(x, 2, 2, 2, 2, 230, 230, 230);
    else
        draw_knob_rect(x, 2, 2, 2, 2, 218, 218, 218);
}

void GLUI_Slider::draw_slider()
{
    draw_val();
    draw_knob();
}

void GLUI_Slider::redraw()
{
    if (!can_draw())
        return;
    int orig = set_to_glut_window();
    float half_w = float(glui->window_w) / 2.0f;
    float half_h = float(glui->window_h) / 2.0f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The two half turns about the window's centre together mirror y and leave x alone, so the
    // control's downward y becomes OpenGL's upward one: in a window 200 high, y = 10 lands at 190.
    // The last translation then moves the origin to the control's corner.
    glTranslatef(half_w, half_h, 0.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(-half_w, -half_h, 0.0f);
    glTranslatef(float(x_abs) + 0.5f, float(y_abs) + 0.5f, 0.0f);
    draw_slider();
    glPopMatrix();
    restore_window(orig);
    // The full redraw makes the change visible in a double-buffered panel.
    glui->post_redisplay();
}

// [factories]

GLUI_Slider *GLUI::add_slider_to_panel(GLUI_Panel *panel, const char *label, int data_type,
                                       float low, float high, void *live, int id, GLUI_Update_CB cb)
{
    if (data_type != GLUI_SLIDER_INT && data_type != GLUI_SLIDER_FLOAT)
        return nullptr;
    GLUI_Slider *slider = new GLUI_Slider();
    slider->set_name(label);
    slider->data_type = data_type;
    slider->ptr_val = live;
    slider->user_id = id;
    slider->callback = cb;
    if (data_type == GLUI_SLIDER_INT) {
        // Limits are cut toward zero, so 0.9 to 5.7 becomes 0 to 5. If they are in the wrong order
        // they are refused and the constructor's 0 to 100 stays.
        slider->set_int_limits(truncate_to_int(low), truncate_to_int(high));
        if (!live) {
            slider->set_int_val(slider->int_low);
            slider->live_type = GLUI_LIVE_NONE;
        } else {
            slider->live_type = GLUI_LIVE_INT;
        }
    } else {
        slider->set_float_limits(low, high);
        // Without a live variable there is no value to take over, so the slider starts at its low
        // limit.
        if (!live) {
            slider->set_float_val(slider->float_low);
            slider->live_type = GLUI_LIVE_NONE;
        } else {
            slider->live_type = GLUI_LIVE_FLOAT;
        }
    }
    add_control(panel, slider);
    slider->init_live();
    slider->output_live(false);
    return slider;
}

GLUI_Slider *GLUI::add_slider(const char *label, int data_type, float low, float high, void *live,
                              int id, GLUI_Update_CB cb)
{
    return add_slider_to_panel(main_panel, label, data_type, low, high, live, id, cb);
}
