// GLUI_Slider in a real panel window: values from the mouse and the arrow
// keys, limits and live variables, and the pixels of the knob and the value.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/slider.h"
#include "panel/glut_callbacks.h"
#include "panel/test_window.h"
#include "panel/x_input.h"

namespace {

// Builds sliders in a live GLUT panel, moves them with clicks, drags, keys and setters, then
// compares the slider's own value, the bound variable and the painted pixels with values worked
// out here. The fixture's helpers make a slider whose callback is `record`, so `g_calls` collects
// one id per callback and shows both when the slider reports and when it stays silent. Input goes
// in either through the GLUT callback functions, the slider's own handler, or real X events, which
// arrive later and have to be waited for. The pixel tests repeat the drawing arithmetic in small
// helpers and read the window back after it has been shown.
std::vector<int> g_calls;
void record(int id) { g_calls.push_back(id); }

class SliderTest : public vexlor_test::PanelWindowTest {
protected:
    void SetUp() override
    {
        PanelWindowTest::SetUp();
        // `g_calls` is a global and outlives the fixture object, so ids from an earlier test would
        // otherwise be counted in this one.
        g_calls.clear();
    }

    GLUI_Slider *float_slider(float low, float high, float *live, const char *label = "s")
    {
        // The 4 is the callback id, so each callback from this slider appends a 4 to `g_calls`.
        return glui->add_slider(label, GLUI_SLIDER_FLOAT, low, high, live, 4, record);
    }
    GLUI_Slider *int_slider(float low, float high, int *live, const char *label = "s")
    {
        return glui->add_slider(label, GLUI_SLIDER_INT, low, high, live, 4, record);
    }
    // A click at x in the slider's own coordinates, through the panel
    // window's GLUT mouse callback.
    void click(const GLUI_Slider *s, int local_x)
    {
        // The mouse callback takes no window argument, so the panel has to be GLUT's current
        // window before it is called.
        glutSetWindow(glui->glut_window_id);
        // Row 30 lies inside the knob's rows, 22 to 39, so the click meets the part of the control
        // that sets the value. Press and release use the same x, and each one reports to the
        // callback.
        glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, s->x_abs + local_x, s->y_abs + 30);
        glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_UP, s->x_abs + local_x, s->y_abs + 30);
    }
};

TEST_F(SliderTest, FactoryChecksTheDataTypeAndBindsTheLiveVariable)
{
    float f = 30.0f;
    size_t before = glui->main_panel->children.size();
    for (int bad : {0, 3, -1}) {
        SCOPED_TRACE(bad);
        // An unknown data type gives a null pointer, and the child count below shows that nothing
        // was left behind in the panel.
        EXPECT_EQ(glui->add_slider("x", bad, 0.0f, 1.0f, &f, 0, nullptr), nullptr);
    }
    EXPECT_EQ(glui->main_panel->children.size(), before);

    // The live value is clamped and written back.
    GLUI_Slider *s = float_slider(0.0f, 20.0f, &f, "tolerancia");
    EXPECT_EQ(s->live_type, GLUI_LIVE_FLOAT);
    EXPECT_EQ(f, 20.0f);
    EXPECT_EQ(s->float_val, 20.0f);
    EXPECT_STREQ(s->name, "tolerancia");
    EXPECT_EQ(s->type, GLUI_CONTROL_SLIDER);
    EXPECT_EQ(s->h, 42);

    // Int sliders truncate their limits, so 3.9 and 8.2 become 3 and 8, and the float pair follows
    // the truncated values: `float_low` is 3.0, not 3.9. With no live variable the value starts at
    // the low limit.
    GLUI_Slider *no_live = int_slider(3.9f, 8.2f, nullptr);
    EXPECT_EQ(no_live->live_type, GLUI_LIVE_NONE);
    EXPECT_EQ(no_live->int_low, 3);
    EXPECT_EQ(no_live->int_high, 8);
    EXPECT_EQ(no_live->int_val, 3);
    EXPECT_EQ(no_live->float_low, 3.0f);

    int i = -4;
    // The live value -4 lies below the range, so binding raises it to -2 and writes that back into
    // `i`.
    GLUI_Slider *with_int = int_slider(-2.0f, 2.0f, &i);
    EXPECT_EQ(with_int->live_type, GLUI_LIVE_INT);
    EXPECT_EQ(i, -2);
}

TEST_F(SliderTest, NewSliderDefaultsAndSizes)
{
    GLUI_Slider plain;
    char expected[64];
    // The default name contains the object's own address, so the expected text has to be formatted
    // from `&plain` at run time.
    snprintf(expected, sizeof expected, "Slider: %p", static_cast<void *>(&plain));
    EXPECT_STREQ(plain.name, expected);
    EXPECT_EQ(plain.w, 100);
    EXPECT_EQ(plain.h, 80);
    EXPECT_EQ(plain.alignment, GLUI_ALIGN_CENTER);
    EXPECT_TRUE(plain.can_activate);
    EXPECT_EQ(plain.float_high, 100.0f);
    EXPECT_EQ(plain.int_high, 100);
    plain.update_size(); // no window: unchanged
    EXPECT_EQ(plain.h, 80);

    float f = 0.0f;
    const std::string long_label = "a rather long slider label";
    for (const std::string &label : {std::string("s"), long_label}) {
        SCOPED_TRACE(label);
        GLUI_Slider *s = float_slider(0.0f, 1.0f, &f, label.c_str());
        // The smallest width has to hold the label, a tilde and seven digits, plus 19 pixels of
        // fixed spacing. A short label falls under the floor of 100, while the long one is there
        // to test the sum.
        int min_w = s->string_width(label.c_str()) + s->string_width("~") + 10 +
                    s->string_width("0000000") + 9;
        EXPECT_EQ(s->w, std::max(100, min_w));
        EXPECT_EQ(s->h, 42);
    }
}

TEST_F(SliderTest, LimitSettersKeepBothPairsAndPickTheLowLimit)
{
    float f = 30.0f;
    GLUI_Slider *s = float_slider(0.0f, 100.0f, &f);
    // The value 30 is legal in 0..100 but not in 0..20. Changing the limits resets such a value to
    // the low limit, unlike `set_float_val`, which picks the nearer one.
    s->set_float_limits(0.0f, 20.0f);
    EXPECT_EQ(s->float_val, 0.0f); // the low limit, not 20
    EXPECT_EQ(f, 0.0f);

    // The int pair is the float pair truncated toward zero, so -2.7 gives -2 and not -3.
    s->set_float_limits(-2.7f, 3.9f);
    EXPECT_EQ(s->int_low, -2);
    EXPECT_EQ(s->int_high, 3);

    struct Bad {
        float low, high;
    };
    // NaN compares false with everything, so a plain `low > high` test would let the second pair
    // through. Both pairs must be refused with the same message and leave -2.7 and 3.9 in place.
    for (Bad b : {Bad{5.0f, 1.0f}, Bad{NAN, 1.0f}}) {
        testing::internal::CaptureStderr();
        s->set_float_limits(b.low, b.high);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "GLUI_Slider::set_float_limits - Ignoring: low > hi\n");
        EXPECT_EQ(s->float_low, -2.7f);
        EXPECT_EQ(s->float_high, 3.9f);
    }

    int i = 0;
    GLUI_Slider *t = int_slider(0.0f, 100.0f, &i);
    // The value 0 is now below the range and moves up to 2. The float value, the float limits and
    // the live variable have to follow.
    t->set_int_limits(2, 8);
    EXPECT_EQ(t->int_val, 2);
    EXPECT_EQ(t->float_val, 2.0f);
    EXPECT_EQ(t->float_low, 2.0f);
    EXPECT_EQ(t->float_high, 8.0f);
    EXPECT_EQ(i, 2);
    // 7 fits in 2..8 but lies above 0..5, so the next call sends it to 0 and not to the nearer
    // limit 5.
    t->set_int_val(7);
    t->set_int_limits(0, 5); // above the new range: low again
    EXPECT_EQ(t->int_val, 0);
    testing::internal::CaptureStderr();
    t->set_int_limits(4, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GLUI_Slider::set_int_limits - Ignoring: low > hi\n");
    EXPECT_EQ(t->int_low, 0);
    EXPECT_EQ(t->int_high, 5);

    t->set_num_graduations(4);
    // A negative count is ignored and the 4 set just before stays.
    t->set_num_graduations(-3);
    EXPECT_EQ(t->graduations, 4);
}

// Limits at the ends of the int range: every step stays defined.
TEST_F(SliderTest, ExtremeLimitsStayDefined)
{
    int i = 0;
    GLUI_Slider *s = int_slider(0, 1, &i);
    s->set_int_limits(INT_MIN, INT_MAX);
    // x = 2 is left of the first position at x = 9 and counts as that position. The value is then
    // -2147483648 + 0.5 = -2147483647.5, which truncates to -2147483647.
    click(s, 2);
    EXPECT_EQ(i, INT_MIN + 1); // low + 0.5 truncated toward zero
    click(s, s->w - 9);
    EXPECT_EQ(i, INT_MAX);
    // The value is already at the top, so a step right must neither overflow nor wrap round to the
    // negative end.
    s->special_handler(GLUT_KEY_RIGHT, GLUT_ACTIVE_ALT);
    EXPECT_EQ(i, INT_MAX);
    s->special_handler(GLUT_KEY_LEFT, GLUT_ACTIVE_ALT);
    EXPECT_LT(i, INT_MAX);
    s->set_int_val(INT_MIN);
    s->special_handler(GLUT_KEY_LEFT, 0);
    EXPECT_EQ(i, INT_MIN);
    // The most positions there can be, a hundred times finer under Alt: a
    // key still moves the value by one.
    s->set_num_graduations(INT_MAX);
    // With about 2.1e11 positions over 4.3e9 ints, one position is worth roughly 0.02, which would
    // vanish when converted to int. The starts are the middle and one short of each end, so `start
    // + 1` stays in range here as well.
    for (int start : {0, INT_MAX - 1, INT_MIN + 1}) {
        SCOPED_TRACE(start);
        s->set_int_val(start);
        s->special_handler(GLUT_KEY_RIGHT, GLUT_ACTIVE_ALT);
        EXPECT_EQ(i, start + 1);
        s->special_handler(GLUT_KEY_LEFT, GLUT_ACTIVE_ALT);
        EXPECT_EQ(i, start);
    }

    // Float limits beyond what an int holds give the widest int limits.
    float f = 0.0f;
    // Converting 1e30 straight to int is undefined in C++, so the int limits have to be saturated
    // before the conversion.
    GLUI_Slider *t = float_slider(-1e30f, 1e30f, &f);
    EXPECT_EQ(t->int_low, INT_MIN);
    EXPECT_EQ(t->int_high, INT_MAX);
    click(t, t->w - 9);
    EXPECT_EQ(f, 1e30f);
    EXPECT_EQ(t->int_val, INT_MAX);

    // Float limits whose span passes the largest float: every value from
    // the mouse and the keys is a number between them.
    GLUI_Slider *widest = float_slider(-FLT_MAX, FLT_MAX, &f);
    struct Case {
        int x;
        float value;
    };
    for (const Case &c : {Case{9, -FLT_MAX}, Case{widest->w - 9, FLT_MAX}}) {
        SCOPED_TRACE(c.x);
        click(widest, c.x);
        EXPECT_EQ(f, c.value);
    }
    click(widest, widest->w / 2);
    EXPECT_TRUE(std::isfinite(f));
    // One position is 2 * FLT_MAX / (w - 18), at most about 0.025 * FLT_MAX for a width of 100 or
    // more. A tenth therefore allows for the middle pixel falling a position away from zero.
    EXPECT_LT(std::fabs(f), FLT_MAX / 10);
    for (int key : {GLUT_KEY_LEFT, GLUT_KEY_RIGHT}) {
        SCOPED_TRACE(key);
        widest->set_float_val(-FLT_MAX);
        widest->special_handler(key, 0);
        EXPECT_TRUE(std::isfinite(f));
    }
    // From the middle, a key steps to a neighbour of the middle, also when
    // the positions times the distance from the low limit pass the largest
    // float.
    struct KeyCase {
        float limit;
        int graduations, modifiers;
    };
    // In the first case the distance from the low limit is already FLT_MAX, so multiplying it by
    // any count above one overflows. In the second, 1e9 graduations made a hundred times finer by
    // Alt, times 1e30, come to 1e41, beyond the largest float of about 3.4e38.
    for (const KeyCase &c : {KeyCase{FLT_MAX, 0, 0}, KeyCase{1e30f, 1000000000, GLUT_ACTIVE_ALT}}) {
        SCOPED_TRACE(c.limit);
        GLUI_Slider *s2 = float_slider(-c.limit, c.limit, &f);
        s2->set_num_graduations(c.graduations);
        s2->set_float_val(0.0f);
        s2->special_handler(GLUT_KEY_RIGHT, c.modifiers);
        // Zero itself is accepted. The upper bound is what catches a step that jumps to the far
        // end.
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, c.limit / 10);
        s2->set_float_val(0.0f);
        s2->special_handler(GLUT_KEY_LEFT, c.modifiers);
        EXPECT_LE(f, 0.0f);
        EXPECT_GT(f, -c.limit / 10);
    }
}

TEST_F(SliderTest, ValueSettersClamp)
{
    float f = 0.2f;
    GLUI_Slider *s = float_slider(0.0f, 0.5f, &f);
    struct Case {
        float in, out;
    };
    // Below, inside and above 0..0.5: the setter moves a value outside the range to the nearer
    // limit and copies the result to the live variable.
    for (Case c : {Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}, Case{9.0f, 0.5f}}) {
        s->set_float_val(c.in);
        EXPECT_EQ(s->float_val, c.out);
        EXPECT_EQ(f, c.out);
    }
}

TEST_F(SliderTest, ClickGivesTheLimitsAtTheEndsAndTheNearestIntInBetween)
{
    struct Case {
        float low, high;
        int x; // 1000 stands for w - 9, 2000 for w - 3
        int expected;
    };
    // In -5..5 the leftmost position gives -4: -5 + 0.5 = -4.5 is truncated toward zero. The 7..7
    // rows have a span of zero and must still give 7 wherever the click lands.
    const Case cases[] = {
        {0, 10, 2, 0},  {0, 10, 9, 0},    {0, 10, 1000, 10}, {0, 10, 2000, 10},
        {-5, 5, 9, -4}, {-5, 5, 1000, 5}, {7, 7, 40, 7},     {7, 7, 1000, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " at " << c.x);
        int live = 0;
        GLUI_Slider *s = int_slider(c.low, c.high, &live);
        vexlor_test::pump_events();
        // The right-hand positions depend on the width, which is known only once the slider
        // exists, so the two markers are turned into pixels here.
        int x = c.x == 1000 ? s->w - 9 : c.x == 2000 ? s->w - 3 : c.x;
        click(s, x);
        EXPECT_EQ(live, c.expected);
        EXPECT_EQ(s->float_val, float(c.expected));
    }

    // 0 .. 3 on a wide control: each click lands on the nearest value.
    int live = 0;
    GLUI_Slider *s = int_slider(0, 3, &live);
    // The width is set by hand before `pack`, which then lays the panel out around the wider
    // slider.
    s->w = 300;
    glui->pack();
    vexlor_test::pump_events();
    for (int x = 9; x <= s->w - 9; x += 7) {
        click(s, x);
        // Repeats the slider's arithmetic: the pixel becomes a whole position first, then a value.
        // With w = 300, x = 51 gives position 42 and 3 * 42 / 282 = 0.447, so 0; x = 58 gives
        // position 49 and 0.521, so 1.
        double pos = std::trunc(double(s->w - 17) * (x - 9) / (s->w - 18));
        double exact = 3.0 * pos / (s->w - 18);
        EXPECT_EQ(live, int(exact + 0.5)) << x;
    }
}

TEST_F(SliderTest, MouseEventsSetPressedRedisplayAndCallBack)
{
    float live = 0.0f;
    GLUI_Slider *s = float_slider(0.0f, 1.0f, &live);
    vexlor_test::pump_events();
    glutSetWindow(glui->glut_window_id);
    glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, s->x_abs + 9, s->y_abs + 30);
    EXPECT_EQ(s->pressed, 1);
    EXPECT_EQ(s->active, 1); // the click gave it the focus
    glui_motion_func(s->x_abs + s->w - 9, s->y_abs + 30);
    EXPECT_EQ(live, 1.0f);
    EXPECT_EQ(s->pressed, 1);
    // The release is far below the slider but still belongs to it, because it was pressed. Its x
    // of 9 sets the value back to the low limit.
    glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_UP, s->x_abs + 9, s->y_abs + 300);
    EXPECT_EQ(s->pressed, 0);
    EXPECT_EQ(live, 0.0f);
    // Press, motion and release call back once each, even the press, which left the value at 0.
    EXPECT_EQ(g_calls, (std::vector<int>{4, 4, 4}));

    // GLUT runs posted redisplays from its event loop, so the count is taken before pumping and
    // has to rise while events are handled.
    int before = vexlor_test::main_display_count();
    EXPECT_TRUE(
        vexlor_test::pump_until([before] { return vexlor_test::main_display_count() > before; }));

    // The arrow keys reach the focused control.
    g_calls.clear();
    glui->special(GLUT_KEY_RIGHT, 0);
    EXPECT_GT(live, 0.0f);
    EXPECT_EQ(g_calls, std::vector<int>{4});

    // Disabled: inert.
    s->disable();
    // The value is kept before the click and the key, both of which would have changed it on an
    // enabled slider.
    float held = live;
    g_calls.clear();
    click(s, s->w - 9);
    glui->special(GLUT_KEY_RIGHT, 0);
    EXPECT_EQ(live, held);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(SliderTest, ArrowKeysStepByPositionWithFinerStepsUnderModifiers)
{
    float live = 0.0f;
    GLUI_Slider *s = float_slider(0.0f, 1.0f, &live);
    // One position for each pixel from x = 9 to x = w - 9, both included: 83 positions and 82
    // steps when w is 100.
    const long n = s->w - 17;
    struct Case {
        int modifiers;
        long steps; // positions - 1
    };
    // Shift doubles the steps, Ctrl multiplies them by 10 and Alt by 100: 164, 820 and 8200 for a
    // width of 100. The combined rows fix the precedence, with Shift winning over Ctrl and Ctrl
    // over Alt.
    const Case cases[] = {
        {0, n - 1},
        {GLUT_ACTIVE_SHIFT, 2 * n - 2},
        {GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL, 2 * n - 2},
        {GLUT_ACTIVE_CTRL, (n - 1) * 10},
        {GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT, (n - 1) * 10},
        {GLUT_ACTIVE_ALT, (n - 1) * 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.modifiers);
        s->set_float_val(0.0f);
        g_calls.clear();
        s->special_handler(GLUT_KEY_RIGHT, c.modifiers);
        // Worked out in double and rounded to float once, because the comparison is exact.
        EXPECT_EQ(live, float(0.0 + 1.0 * (1.0 / double(c.steps))));
        s->special_handler(GLUT_KEY_LEFT, c.modifiers);
        EXPECT_EQ(live, 0.0f);
        s->special_handler(GLUT_KEY_LEFT, c.modifiers); // stays at the low end
        EXPECT_EQ(live, 0.0f);
        // The second left key changed nothing at the low end, yet it still called back, which
        // makes three.
        EXPECT_EQ(g_calls.size(), 3u);
    }
    s->set_float_val(1.0f);
    s->special_handler(GLUT_KEY_RIGHT, 0);
    EXPECT_EQ(live, 1.0f);

    // Other keys and modifier sets do nothing.
    g_calls.clear();
    // Set after `g_calls` was cleared, so the empty list below also shows that the setter does not
    // call back.
    s->set_float_val(0.5f);
    s->special_handler(GLUT_KEY_UP, 0);
    // GLUT's modifier bits are 1, 2 and 4, so 8 is none of Shift, Ctrl or Alt.
    s->special_handler(GLUT_KEY_RIGHT, 8);
    EXPECT_EQ(live, 0.5f);
    EXPECT_TRUE(g_calls.empty());
}

// Real keys: GLUT's modifier state reaches the focused slider.
TEST_F(SliderTest, RealDragAndArrowKeysWithModifiers)
{
    VEXLOR_XINPUT_OR_SKIP(input);
    // Starting halfway makes both the jump to 0 and the drag to 1 visible as changes.
    float live = 0.5f;
    GLUI_Slider *s = float_slider(0.0f, 1.0f, &live);
    ASSERT_TRUE(vexlor_test::settle(glui));
    const int panel = glui->glut_window_id;

    // Drag from the left end to the right end: pressed while held.
    input.move_to(panel, s->x_abs + 2, s->y_abs + 30);
    input.button(1, true);
    // X events arrive some time after they are sent, so the press and the value are polled for
    // together.
    EXPECT_TRUE(vexlor_test::pump_until([&] { return s->pressed == 1 && live == 0.0f; }));
    EXPECT_TRUE(s->active);
    input.move_to(panel, s->x_abs + s->w - 9, s->y_abs + 30);
    EXPECT_TRUE(vexlor_test::pump_until([&] { return live == 1.0f; }));
    // The pointer returns to the left end before the button is released, so the final value must
    // be 0 and not the 1 reached during the drag.
    input.move_to(panel, s->x_abs + 9, s->y_abs + 30);
    input.button(1, false);
    EXPECT_TRUE(vexlor_test::pump_until([&] { return s->pressed == 0; }));
    EXPECT_EQ(live, 0.0f);

    const double n = s->w - 17;
    struct Case {
        std::vector<KeySym> modifiers;
        double steps;
    };
    const Case cases[] = {
        {{}, n - 1},
        {{XK_Shift_L}, 2 * n - 2},
        {{XK_Control_L}, (n - 1) * 10},
        {{XK_Alt_L}, (n - 1) * 100},
        {{XK_Shift_L, XK_Control_L}, 2 * n - 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.modifiers.size());
        s->set_float_val(0.0f);
        g_calls.clear();
        // The modifiers go down before the arrow and come up after it, so that they are part of
        // the keyboard state when the arrow is pressed.
        for (KeySym m : c.modifiers)
            input.key(m, true);
        input.key(XK_Right, true);
        input.key(XK_Right, false);
        for (KeySym m : c.modifiers)
            input.key(m, false);
        EXPECT_TRUE(vexlor_test::pump_until([&] { return !g_calls.empty(); }));
        // The value started at 0 in a 0..1 range, so after one key it equals the size of a single
        // step.
        EXPECT_EQ(live, float(1.0 / c.steps));
    }
}

TEST_F(SliderTest, IntKeysMoveAtLeastOneAndGraduationsQuantise)
{
    int i = 1;
    GLUI_Slider *s = int_slider(0, 3, &i);
    // Over 0..3 one pixel position is worth only a few hundredths, less than an int can show, so
    // the key has to move the value by a whole one.
    s->special_handler(GLUT_KEY_RIGHT, 0);
    EXPECT_EQ(i, 2);
    s->special_handler(GLUT_KEY_RIGHT, 0);
    s->special_handler(GLUT_KEY_RIGHT, 0);
    EXPECT_EQ(i, 3);
    s->special_handler(GLUT_KEY_LEFT, GLUT_ACTIVE_ALT);
    EXPECT_EQ(i, 2);

    float f = 0.0f;
    GLUI_Slider *g = float_slider(0.0f, 1.0f, &f);
    // Five graduations are four equal steps of 0.25. The repeated 1.0 in the list is a key press
    // at the high end.
    g->set_num_graduations(5);
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
        g->special_handler(GLUT_KEY_RIGHT, 0);
        EXPECT_EQ(f, expected);
    }
    vexlor_test::pump_events();
    for (int x = 9; x <= g->w - 9; x += 5) {
        click(g, x);
        // Multiples of 0.25 are exact in binary, so `f * 4` is a whole number with no rounding
        // tolerance needed.
        EXPECT_EQ(f * 4.0f, std::trunc(f * 4.0f)) << x; // one of the five
    }

    // One position: everything is the low limit, never NaN.
    g->set_num_graduations(1);
    for (int x : {9, 40, g->w - 9}) {
        click(g, x);
        EXPECT_EQ(f, 0.0f) << x;
    }
    g->special_handler(GLUT_KEY_RIGHT, 0);
    EXPECT_EQ(f, 0.0f);
}

TEST_F(SliderTest, SyncLiveClampsWithoutCallingBack)
{
    float f = 0.2f;
    GLUI_Slider *s = float_slider(0.0f, 0.5f, &f);
    // The program writes its variable directly, past the slider. The sync has to pull 3.0 in,
    // clamp it to 0.5 and write that back.
    f = 3.0f;
    GLUI_Master.sync_live_all();
    EXPECT_EQ(s->float_val, 0.5f);
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(g_calls.empty());
}

// [pixels]

using vexlor_test::Rgb;

// Window pixel of a slider's own coordinates.
Rgb pixel(const vexlor_test::Pixels &px, const GLUI_Slider *s, int x, int y)
{
    return px.at(s->x_abs + x, s->y_abs + y);
}

int knob_x(const GLUI_Slider *s, float value, float low, float high)
{
    // Equal limits would divide by zero in the formula below, so the knob rests at the left end.
    if (low == high)
        return 9;
    // The formula scales by w - 17 and would give w - 8 for the high limit, one pixel too far.
    // Inside the range it truncates: w = 100 and 5 in 0..20 give 9 + 20.75, so 29.
    if (value == high)
        return s->w - 9;
    return int(9.0f + float(s->w - 17) * (value - low) / (high - low));
}

// Expected knob colours: the six rectangles painted in order.
void expect_knob(const vexlor_test::Pixels &px, const GLUI_Slider *s, int x, bool pressed)
{
    const int bg = 200;
    struct Rect {
        int l, r, t, b, grey;
    };
    // Each row tells how far its rectangle is inset from the left, right, top and bottom of the
    // knob's box, 8 pixels wide and 18 high. Only two of the greys change when the knob is
    // pressed.
    const Rect rects[] = {
        {0, 0, 0, 0, bg},  {1, 0, 1, 0, 0},
        {0, 1, 0, 1, 254}, {1, 1, 1, 1, pressed ? 218 : bg},
        {2, 1, 2, 1, 115}, {2, 2, 2, 2, pressed ? 230 : 218},
    };
    for (int py = 22; py <= 39; ++py)
        for (int pxl = x - 4; pxl <= x + 3; ++pxl) {
            int expected = -1;
            // Later rectangles paint over earlier ones, so the last one that contains the pixel
            // decides. The bottom right corner is in the first two and ends black; the centre is
            // in all six and ends at 218, or 230 when pressed.
            for (const Rect &r : rects)
                if (pxl >= x + r.l - 4 && pxl <= x + 3 - r.r && py >= 22 + r.t && py <= 39 - r.b)
                    expected = r.grey;
            // A fatal assertion returns from this helper at the first wrong pixel, which avoids a
            // failure for each of the 144.
            ASSERT_EQ(pixel(px, s, pxl, py), (Rgb{expected, expected, expected}))
                << "at " << pxl - x << ", " << py;
        }
}

TEST_F(SliderTest, KnobIsDrawnWhereTheValueIsInItsSixColours)
{
    struct Case {
        float low, high, value;
    };
    // A value inside the range, a fractional range, each end, and a range of a single value, which
    // take all three paths of `knob_x`.
    for (Case c :
         {Case{0, 20, 5}, Case{0, 0.5f, 0.2f}, Case{0, 20, 0}, Case{0, 20, 20}, Case{3, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " = " << c.value);
        float f = c.value;
        GLUI_Slider *s = float_slider(c.low, c.high, &f, "tolerancia");
        vexlor_test::show(glui);
        vexlor_test::Pixels px;
        expect_knob(px, s, knob_x(s, c.value, c.low, c.high), false);
        // The groove's sunken frame: grey top-left, white outer bottom-right.
        int mid = 9 + (s->w - 18) / 2;
        // The knob reaches four pixels from its centre and would hide the groove, so the frame is
        // checked only where the two are well apart.
        if (std::abs(mid - knob_x(s, c.value, c.low, c.high)) > 6) {
            EXPECT_EQ(pixel(px, s, mid, 29), (Rgb{128, 128, 128}));
            EXPECT_EQ(pixel(px, s, mid, 32), (Rgb{255, 255, 255}));
        }
        delete s;
        glui->pack();
    }

    // While pressed the quick redraw shows the pressed knob at the new place.
    float f = 0.0f;
    GLUI_Slider *s = float_slider(0.0f, 20.0f, &f, "tolerancia");
    vexlor_test::show(glui);
    glutSetWindow(glui->glut_window_id);
    glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, s->x_abs + s->w / 2, s->y_abs + 30);
    vexlor_test::Pixels px;
    // The pixels are read between press and release with no call to `pump_events`, so the mouse
    // callback itself has to have drawn the pressed knob.
    expect_knob(px, s, knob_x(s, f, 0.0f, 20.0f), true);
    glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_UP, s->x_abs + s->w / 2, s->y_abs + 30);
}

// The full drawing: the sunken frame from (0, 6) to (w, h), the label on a
// background box over it, and the focus outline around the label, dotted
// black only while the slider has the focus; a disabled slider's label is
// embossed grey.
TEST_F(SliderTest, FrameLabelAndFocusOutline)
{
    const Rgb bg{200, 200, 200}, white{255, 255, 255}, grey{128, 128, 128}, black{0, 0, 0};
    struct State {
        bool focused, enabled;
    };
    for (const State &state : {State{false, true}, State{true, true}, State{false, false}}) {
        const bool focused = state.focused;
        SCOPED_TRACE(testing::Message() << "focused " << focused << ", enabled " << state.enabled);
        float f = 5.0f;
        GLUI_Slider *s = float_slider(0.0f, 20.0f, &f, "tolerancia");
        // Passing null takes the focus away, so the unfocused states do not depend on what had it
        // before.
        glui->activate(focused ? s : nullptr);
        if (!state.enabled)
            s->disable();
        vexlor_test::show(glui);
        vexlor_test::Pixels px;
        const int label = s->string_width("tolerancia"), w = s->w, h = s->h;
        struct Case {
            const char *what;
            int x, y;
            Rgb colour;
        };
        // The sunken frame is two lines, grey and then white one pixel further right and down.
        // This is why the outer white line is at x = w and y = h, just past the slider's own size.
        for (const Case &c :
             {Case{"left edge", 0, 20, grey}, Case{"inner left", 1, 20, white},
              Case{"right edge", w - 1, 20, grey}, Case{"outer right", w, 20, white},
              Case{"top edge", label + 20, 6, grey}, Case{"inner top", label + 20, 7, white},
              Case{"bottom edge", w / 2, h - 1, grey}, Case{"outer bottom", w / 2, h, white},
              Case{"label box over the frame", 5, 6, bg},
              Case{"label box right of the text", label + 8, 3, bg},
              Case{"past the label box", label + 10, 3, bg},
              Case{"frame past the label box", label + 10, 6, grey}}) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(pixel(px, s, c.x, c.y), c.colour);
        }
        // The label's ink lies right of x = 8 and above y = 10.
        int darkest = 255;
        for (int y = 0; y <= 13; ++y)
            for (int x = 7; x < label + 9; ++x)
                darkest = std::min(darkest, pixel(px, s, x, y).r);
        // In the focused state the outline is black too, so it is the enabled state without focus
        // that proves the label's own ink is black.
        EXPECT_EQ(darkest, state.enabled ? 0 : 128);
        // The outline's top and bottom rows: every other pixel black with
        // the focus, none without.
        for (int y : {0, 13}) {
            SCOPED_TRACE(y);
            int dots = 0, span = 0;
            for (int x = 7; x < label + 9; ++x, ++span)
                dots += pixel(px, s, x, y) == black;
            if (focused)
                EXPECT_NEAR(dots, span / 2, 1);
            else
                EXPECT_EQ(dots, 0);
        }
        delete s;
        glui->pack();
    }
}

// The value as it should look: the text drawn alone, right end at w - 4.
std::vector<Rgb> reference_value(GLUI *glui, const GLUI_Slider *s, const char *text)
{
    glutSetWindow(glui->glut_window_id);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The two half turns together flip y about the window's centre, turning y into window_h - y.
    // Coordinates then run down from the top, as the slider's own do.
    float hw = float(glui->window_w) / 2.0f, hh = float(glui->window_h) / 2.0f;
    glTranslatef(hw, hh, 0.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(-hw, -hh, 0.0f);
    // The extra half puts whole coordinates on pixel centres, away from the edges where rounding
    // could pick a neighbouring pixel.
    glTranslatef(float(s->x_abs) + 0.5f, float(s->y_abs) + 0.5f, 0.0f);
    // Clears the value already on screen, over exactly the area that is read back below.
    s->draw_bkgd_box(s->string_width(s->name) + 13, s->w - 5, 11, 20);
    // OpenGL takes a bitmap's colour when the raster position is set, so the colour has to come
    // before `glRasterPos2i`.
    glColor3f(0.0f, 0.0f, 0.0f);
    glRasterPos2i(s->w - s->string_width(text) - 4, 19);
    s->draw_string(text);
    glPopMatrix();
    vexlor_test::Pixels px;
    std::vector<Rgb> area;
    for (int y = 11; y <= 20; ++y)
        for (int x = s->string_width(s->name) + 13; x <= s->w - 5; ++x)
            area.push_back(pixel(px, s, x, y));
    return area;
}

TEST_F(SliderTest, ValueTextIsRightAlignedAndCutWithATilde)
{
    struct Case {
        const char *label;
        float low, high, value;
        int width; // 0: the packed width
        const char *shown;
    };
    // The packed width leaves room for about seven digits, so the short values appear whole while
    // "-1.23e+20" loses its last two characters to a tilde. The last row narrows the slider by
    // hand to force a cut in a plain fraction.
    const Case cases[] = {
        {"Umbral", 0.0f, 0.5f, 0.2f, 0, "0.2"},
        {"tolerancia", 0.0f, 20.0f, 5.0f, 0, "5"},
        {"a long label for a slider", -1e21f, 0.0f, -1.23e20f, 0, "-1.23e+~"},
        {"a long label for a slider", 0.0f, 1.0f, 1.0f / 3.0f, -1, "0.3~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        float f = c.value;
        GLUI_Slider *s = float_slider(c.low, c.high, &f, c.label);
        if (c.width < 0) {
            // Narrower than the packing allows: room for "0.3~" only.
            s->w = s->string_width(c.label) + 19 + s->string_width("0.3~");
        }
        vexlor_test::show(glui);
        char text[200];
        s->value_text(text, sizeof text);
        EXPECT_STREQ(text, c.shown);

        s->redraw();
        vexlor_test::Pixels px;
        std::vector<Rgb> drawn;
        // These pixels have to be collected before `reference_value` runs, since it paints over
        // the same area.
        for (int y = 11; y <= 20; ++y)
            for (int x = s->string_width(s->name) + 13; x <= s->w - 5; ++x)
                drawn.push_back(pixel(px, s, x, y));
        EXPECT_EQ(drawn, reference_value(glui, s, c.shown));
        delete s;
        glui->pack();
    }
}

} // namespace
