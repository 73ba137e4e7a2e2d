// Real X input through GLUT's own dispatch: the panel window's callbacks
// reach the controls, and the main window's events reach the program's
// callbacks registered through GLUI_Master.
#include <gtest/gtest.h>

#include <vector>

#include "panel/glui.h"
#include "panel/test_window.h"
#include "panel/x_input.h"

namespace {

std::vector<int> g_calls, g_windows, g_mouse, g_keys;
void record(int id)
{
    g_calls.push_back(id);
    g_windows.push_back(glutGetWindow());
}
void program_mouse(int b, int s, int x, int y) { g_mouse = {b, s, x, y}; }
void program_keyboard(unsigned char k, int x, int y) { g_keys = {k, x, y}; }

TEST(GlutCallbacks, RealClicksAndKeysTakeTheirWay)
{
    VEXLOR_GLUT_OR_SKIP();
    VEXLOR_XINPUT_OR_SKIP(input);
    int window = vexlor_test::main_window();
    glutSetWindow(window);
    GLUI_Master.set_glutMouseFunc(program_mouse);
    GLUI_Master.set_glutKeyboardFunc(program_keyboard);
    GLUI *glui = GLUI_Master.create_glui_subwindow(window, GLUI_SUBWINDOW_RIGHT);
    glui->set_main_gfx_window(window);
    int flag = 0;
    GLUI_Checkbox *box = glui->add_checkbox("Luz", &flag, 1, record);
    GLUI_Button *button = glui->add_button("Centrar", 2, record);
    ASSERT_TRUE(vexlor_test::settle(glui));
    const int panel = glui->glut_window_id;

    // A checkbox click: live variable, callback with the main window
    // current, then a redisplay of the main window.
    int displays = vexlor_test::main_display_count();
    input.move_to(panel, box->x_abs + 5, box->y_abs + 7);
    input.button(1, true);
    input.button(1, false);
    EXPECT_TRUE(vexlor_test::pump_until([&] { return flag == 1; }));
    EXPECT_EQ(g_calls, std::vector<int>{1});
    EXPECT_EQ(g_windows, std::vector<int>{window});
    EXPECT_TRUE(
        vexlor_test::pump_until([&] { return vexlor_test::main_display_count() > displays; }));

    // A button pressed, dragged off and released elsewhere does nothing; a
    // press and release on it fires.
    g_calls.clear();
    int bx = button->x_abs + button->w / 2, by = button->y_abs + button->h / 2;
    input.move_to(panel, bx, by);
    input.button(1, true);
    EXPECT_TRUE(vexlor_test::pump_until([&] { return button->currently_inside == 1; }));
    input.move_to(panel, bx, by + 60);
    EXPECT_TRUE(vexlor_test::pump_until([&] { return button->currently_inside == 0; }));
    input.button(1, false);
    vexlor_test::pump_until([&] { return glui->mouse_control == nullptr; });
    EXPECT_TRUE(g_calls.empty());
    input.move_to(panel, bx, by);
    input.button(1, true);
    input.button(1, false);
    EXPECT_TRUE(vexlor_test::pump_until([&] { return !g_calls.empty(); }));
    EXPECT_EQ(g_calls, std::vector<int>{2});

    // The main window's mouse and keys reach the program, in its own
    // coordinates.
    input.move_to(window, 30, 40);
    input.button(1, true);
    EXPECT_TRUE(vexlor_test::pump_until([] { return !g_mouse.empty(); }));
    EXPECT_EQ(g_mouse, (std::vector<int>{GLUT_LEFT_BUTTON, GLUT_DOWN, 30, 40}));
    input.button(1, false);
    input.key(XK_a, true);
    input.key(XK_a, false);
    EXPECT_TRUE(vexlor_test::pump_until([] { return !g_keys.empty(); }));
    EXPECT_EQ(g_keys, (std::vector<int>{'a', 30, 40}));

    delete glui;
    vexlor_test::pump_events();
}

} // namespace
