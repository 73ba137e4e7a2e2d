// The panel toolkit driven through its GLUT callbacks in a real window:
// radio numbering, enabling, live variables, callbacks and redisplays,
// event routing of the main window, docking and layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/glui.h"
#include "panel/glut_callbacks.h"
#include "panel/test_window.h"

namespace {

// Globals, because the toolkit takes plain functions that receive only an id and cannot carry a
// test's own data.
std::vector<int> g_calls;   // ids the callbacks received
std::vector<int> g_windows; // the window current during each callback

// Asks for the current window while the callback is still running, since it may be a different one
// once the click has been handled.
void record(int id)
{
    g_calls.push_back(id);
    g_windows.push_back(glutGetWindow());
}

class PanelTest : public vexlor_test::PanelWindowTest {
protected:
    void SetUp() override
    {
        PanelWindowTest::SetUp();
        // The globals outlive each test, so calls left by the one before must go.
        g_calls.clear();
        g_windows.clear();
    }

    // A click (press and release) at the centre of a control, through the
    // panel window's GLUT mouse callback.
    void click(const GLUI_Control *c)
    {
        press_release(c->x_abs + c->w / 2, c->y_abs + c->h / 2, c->x_abs + c->w / 2,
                      c->y_abs + c->h / 2);
    }
    // Presses at the first point, drags to the second and releases there. With equal points it is
    // a click; with different ones it tests leaving or entering a control while the button is
    // held.
    void press_release(int x0, int y0, int x1, int y1)
    {
        // GLUT makes the window current before it runs a callback. These callbacks are called
        // directly, so it has to be done by hand.
        glutSetWindow(glui->glut_window_id);
        glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, x0, y0);
        glui_motion_func(x1, y1);
        glui_mouse_func(GLUT_LEFT_BUTTON, GLUT_UP, x1, y1);
    }
    // Whether the last events had the main window redisplayed.
    bool main_redisplayed()
    {
        // Counts from now on, so call this before anything else pumps events; a redisplay already
        // handled would be missed and the wait would fail.
        int before = vexlor_test::main_display_count();
        return vexlor_test::pump_until(
            [before] { return vexlor_test::main_display_count() > before; });
    }
};

TEST_F(PanelTest, RadioButtonsAreNumberedInCreationOrder)
{
    int live = 0;
    GLUI_Panel *panel = glui->add_panel("Vistas");
    // The id 7 belongs to the group. The buttons get none, so every click on one of them must
    // report 7.
    GLUI_RadioGroup *group = glui->add_radiogroup_to_panel(panel, &live, 7, record);
    std::vector<GLUI_RadioButton *> buttons;
    for (const char *label : {"INICIAL", "ICP", "ICP_COLOR"})
        buttons.push_back(glui->add_radiobutton_to_group(group, label));
    vexlor_test::pump_events();

    // Visits the buttons out of order, then clicks button 1 twice. The second click changes no
    // value but must still run the callback once.
    for (int order : {2, 0, 1, 1}) {
        SCOPED_TRACE(order);
        g_calls.clear();
        click(buttons[size_t(order)]);
        EXPECT_EQ(live, order);
        EXPECT_EQ(group->int_val, order);
        // Exactly one button is on: after a click on button 2 the values are 0, 0, 1.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(buttons[size_t(i)]->int_val, i == order);
        EXPECT_EQ(g_calls, std::vector<int>{7}); // the group's id
    }

    // A disabled button inside an enabled group is inert.
    buttons[2]->disable();
    g_calls.clear();
    click(buttons[2]);
    // Still 1 from the last round of the loop; a working click would have made it 2.
    EXPECT_EQ(live, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(group->enabled);
}

TEST_F(PanelTest, EnablingRecursesThroughPanelsAndGroups)
{
    int a = 0, b = 0, mode = 0;
    // outer holds inner and the ICP button, and inner holds the checkbox and the radio group with
    // its two buttons. The checkbox outside hangs directly on the panel window and shows that
    // disabling stays within the branch.
    GLUI_Panel *outer = glui->add_panel("", GLUI_PANEL_NONE);
    GLUI_Panel *inner = glui->add_panel_to_panel(outer, "Apariencia Malla1");
    GLUI_Checkbox *box = glui->add_checkbox_to_panel(inner, "Brillo", &a);
    GLUI_RadioGroup *group = glui->add_radiogroup_to_panel(inner, &mode);
    GLUI_RadioButton *white = glui->add_radiobutton_to_group(group, "Color blanco");
    GLUI_RadioButton *real = glui->add_radiobutton_to_group(group, "Color real");
    GLUI_Button *button = glui->add_button_to_panel(outer, "ICP", 1, record);
    GLUI_Checkbox *outside = glui->add_checkbox("Crestas", &b);
    const std::vector<GLUI_Control *> inside = {inner, box, group, white, real, button};

    outer->disable();
    for (GLUI_Control *c : inside)
        EXPECT_FALSE(c->enabled) << c->name;
    EXPECT_TRUE(outside->enabled);

    // Disabled controls ignore the mouse.
    vexlor_test::pump_events();
    // Each click would leave a trace if it worked: a would become 1, the button would record id 1,
    // and mode would become 1, the number of the second radio button.
    click(box);
    click(button);
    click(real);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(g_calls.empty());

    // Enabling a panel enables everything inside, also what was disabled
    // on its own before.
    real->disable();
    outer->enable();
    for (GLUI_Control *c : inside)
        EXPECT_TRUE(c->enabled) << c->name;

    // Disabling a group reaches its own buttons but not box, its neighbour in the same panel.
    group->disable();
    EXPECT_FALSE(white->enabled);
    EXPECT_FALSE(real->enabled);
    EXPECT_TRUE(box->enabled);
}

TEST_F(PanelTest, ControlsShowTheirLiveVariableAtCreation)
{
    // mode is 1 before any radio button exists, so the second button must pick up its state from
    // the group at the moment it is added.
    int on = 1, off = 0, mode = 1;
    GLUI_Checkbox *shiny = glui->add_checkbox("Brillo", &on);
    GLUI_Checkbox *wire = glui->add_checkbox("Ver mallado", &off);
    GLUI_RadioGroup *group = glui->add_radiogroup(&mode);
    glui->add_radiobutton_to_group(group, "Color blanco");
    GLUI_RadioButton *real = glui->add_radiobutton_to_group(group, "Color real");
    EXPECT_EQ(shiny->int_val, 1);
    EXPECT_EQ(wire->int_val, 0);
    EXPECT_EQ(group->int_val, 1);
    EXPECT_EQ(real->int_val, 1);
}

TEST_F(PanelTest, SyncLiveAllRereadsVariablesWithoutCallbacks)
{
    int flag = 0, position = 0;
    GLUI_Checkbox *box = glui->add_checkbox("Mover malla2", &flag, 3, record);
    GLUI_RadioGroup *group = glui->add_radiogroup(&position, 4, record);
    for (const char *label : {"INICIAL", "ICP", "ICP_COLOR"})
        glui->add_radiobutton_to_group(group, label);

    // Written directly, as program code would do it; the controls learn of it only through the
    // sync.
    flag = 1;
    position = 2;
    GLUI_Master.sync_live_all();
    EXPECT_EQ(box->int_val, 1);
    EXPECT_EQ(group->int_val, 2);
    // The sync has to reach the buttons as well: position 2 turns the third on and leaves the
    // first off.
    EXPECT_EQ(group->children[2]->int_val, 1);
    EXPECT_EQ(group->children[0]->int_val, 0);
    EXPECT_TRUE(g_calls.empty());

    // Unchanged variables leave the controls alone.
    box->int_val = 0;
    GLUI_Master.sync_live_all();
    // flag is still 1, as at the last sync, so box keeps its 0 although the two differ. The sync
    // goes by the value it last saw in the variable, not by the control.
    EXPECT_EQ(box->int_val, 0);
}

TEST_F(PanelTest, CallbacksRunWithTheMainWindowCurrentThenItIsRedisplayed)
{
    int flag = 0;
    GLUI_Button *button = glui->add_button("Centrar", 5, record);
    GLUI_Checkbox *with_cb = glui->add_checkbox("Luz", &flag, 6, record);
    // With neither variable nor callback, a click must still toggle int_val and redisplay the main
    // window.
    GLUI_Checkbox *without_cb = glui->add_checkbox("Ver ambas caras", nullptr, -1, nullptr);
    vexlor_test::pump_events();

    struct Case {
        GLUI_Control *control;
        std::vector<int> calls;
    };
    // For the last case the expected list is empty, so g_windows is empty too and the window check
    // below has nothing to test.
    for (const Case &c : {Case{button, {5}}, Case{with_cb, {6}}, Case{without_cb, {}}}) {
        SCOPED_TRACE(c.control->name);
        g_calls.clear();
        g_windows.clear();
        // Lets waiting redisplays run first, so that the one seen after the click was caused by
        // the click.
        vexlor_test::pump_events();
        click(c.control);
        EXPECT_EQ(g_calls, c.calls);
        for (int w : g_windows)
            EXPECT_EQ(w, window);
        EXPECT_EQ(glutGetWindow(), glui->glut_window_id); // restored
        EXPECT_TRUE(main_redisplayed());
    }
    // One click each has toggled both boxes from 0 to 1, with or without a live variable.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(without_cb->int_val, 1);
}

TEST_F(PanelTest, ButtonFiresOnlyWhenReleasedOverIt)
{
    GLUI_Button *button = glui->add_button("Reset", 9, record);
    vexlor_test::pump_events();
    int cx = button->x_abs + button->w / 2, cy = button->y_abs + button->h / 2;
    // 30 pixels below the lower edge, clear of the button.
    int outside_y = button->y_abs + button->h + 30;

    // Pressed on the button but released outside it, which must cancel the click.
    press_release(cx, cy, cx, outside_y);
    EXPECT_TRUE(g_calls.empty());
    press_release(cx, outside_y, cx, cy); // pressed elsewhere
    EXPECT_TRUE(g_calls.empty());
    // A small movement that stays on the button still counts as a click.
    press_release(cx, cy, cx + 1, cy + 1);
    EXPECT_EQ(g_calls, std::vector<int>{9});
    // Only the left button clicks.
    glutSetWindow(glui->glut_window_id);
    glui_mouse_func(GLUT_RIGHT_BUTTON, GLUT_DOWN, cx, cy);
    glui_mouse_func(GLUT_RIGHT_BUTTON, GLUT_UP, cx, cy);
    // The list is not cleared after the left click, so a size of 1 means the right button added
    // nothing.
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(PanelTest, ButtonLooksPressedWhileHeld)
{
    GLUI_Button *button = glui->add_button("SALIR", 0, record);
    int cx = button->x_abs + button->w / 2, cy = button->y_abs + button->h / 2;
    // A mouse state to send and the colour the button's left edge must have afterwards.
    struct Step {
        int state;
        vexlor_test::Rgb left_edge;
    };
    // The order matters, as the release needs the press before it. Held, the left edge is black
    // and the right edge white; released, they swap.
    for (Step step : {Step{GLUT_DOWN, {0, 0, 0}}, Step{GLUT_UP, {255, 255, 255}}}) {
        SCOPED_TRACE(step.state);
        glutSetWindow(glui->glut_window_id);
        glui_mouse_func(GLUT_LEFT_BUTTON, step.state, cx, cy);
        vexlor_test::show(glui);
        // Made after show(), so that it holds the button as drawn in its new state.
        vexlor_test::Pixels px;
        EXPECT_EQ(px.at(button->x_abs, cy), step.left_edge);
        // The right edge is the opposite of the left: 255 - 0 gives white while held and 255 - 255
        // gives black after release. The outer parentheses keep the macro from splitting the
        // braces at their commas.
        EXPECT_EQ(px.at(button->x_abs + button->w - 1, cy),
                  (vexlor_test::Rgb{255 - step.left_edge.r, 255 - step.left_edge.g,
                                    255 - step.left_edge.b}));
    }
}

// The program's main-window callbacks, registered through the master.
struct Forwarded {
    // Each holds the arguments of the latest call only, since the functions below assign and do
    // not append. An empty list means no call has come.
    std::vector<int> mouse, keys, reshape;
};
Forwarded g_forwarded;
void fw_mouse(int b, int s, int x, int y) { g_forwarded.mouse = {b, s, x, y}; }
void fw_key(unsigned char k, int x, int y) { g_forwarded.keys = {k, x, y}; }
void fw_reshape(int w, int h) { g_forwarded.reshape = {w, h}; }

TEST_F(PanelTest, MainWindowEventsArePassedOnAndTheViewportLeavesThePanelOut)
{
    glui->add_button("Cargar Ensayo");
    // GLUT callbacks belong to the current window, so the main window must be current before they
    // are registered.
    glutSetWindow(window);
    GLUI_Master.set_glutMouseFunc(fw_mouse);
    GLUI_Master.set_glutKeyboardFunc(fw_key);
    GLUI_Master.set_glutReshapeFunc(fw_reshape);
    // Drops whatever arrived during the setup, so that only the events below are seen.
    g_forwarded = {};

    glutSetWindow(window);
    // Calls the toolkit's own main-window callbacks directly; they must hand the same arguments on
    // to the program's functions.
    glui_main_mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20);
    glui_main_keyboard_func('k', 3, 4);
    EXPECT_EQ(g_forwarded.mouse, (std::vector<int>{GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20}));
    EXPECT_EQ(g_forwarded.keys, (std::vector<int>{'k', 3, 4}));

    // A real resize: the panel docks to the new right edge, then the
    // program's reshape runs.
    glutReshapeWindow(600, 400);
    // The result is not checked here: if the wait runs out, the comparison below fails and prints
    // the sizes.
    vexlor_test::pump_until([] { return g_forwarded.reshape == std::vector<int>{600, 400}; });
    // The panel must have reached its new place before its geometry is read.
    EXPECT_TRUE(vexlor_test::settle(glui));
    EXPECT_EQ(g_forwarded.reshape, (std::vector<int>{600, 400}));
    // glutGet() answers for the current window, here the panel. Its x is measured from the left
    // edge of the main window.
    glutSetWindow(glui->glut_window_id);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), glui->panel_width());
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 400);
    EXPECT_EQ(glutGet(GLUT_WINDOW_X), 600 - glui->panel_width());

    glutSetWindow(window);
    // Sets the viewport of the current window, so the main window is selected first. A panel 150
    // pixels wide would leave a viewport 450 wide and 400 high, starting at 0, 0.
    GLUI_Master.auto_set_viewport();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 600 - glui->panel_width());
    EXPECT_EQ(viewport[3], 400);

    // GLUI_Master is shared by all tests, so what was registered has to be undone. The reshape
    // function goes first, so the resize back to 640 by 480 no longer calls it.
    GLUI_Master.set_glutReshapeFunc(nullptr);
    glutReshapeWindow(640, 480);
    vexlor_test::pump_until(
        [] { return glutGet(GLUT_WINDOW_WIDTH) == 640 && glutGet(GLUT_WINDOW_HEIGHT) == 480; });
    // Cleared only after waiting for the new size, so the resize is handled while the entries
    // still exist.
    GLUI_Master.window_callbacks.clear();
    glutSetWindow(window);
    // GLUT keeps its own record of these two functions, which clearing the list above does not
    // touch.
    glutMouseFunc(nullptr);
    glutKeyboardFunc(nullptr);
}

// Touching the box's edge still counts as inside, as the comparisons allow equality.
bool inside(const GLUI_Control *c, const GLUI_Control *box)
{
    return c->x_abs >= box->x_abs && c->y_abs >= box->y_abs &&
           c->x_abs + c->w <= box->x_abs + box->w && c->y_abs + c->h <= box->y_abs + box->h;
}

// Strict comparisons, so controls that merely touch do not overlap: one at x 0 with width 10 and
// one at x 10 fail the test 10 < 10.
bool overlap(const GLUI_Control *a, const GLUI_Control *b)
{
    return a->x_abs < b->x_abs + b->w && b->x_abs < a->x_abs + a->w && a->y_abs < b->y_abs + b->h &&
           b->y_abs < a->y_abs + a->h;
}

TEST_F(PanelTest, LayoutStacksColumnsAndSizesPanelsToTheirContents)
{
    int flag = 0;
    GLUI_Panel *files = glui->add_panel("Cargar Ficheros");
    GLUI_Button *mesh1 = glui->add_button_to_panel(files, " Malla 1 ");
    // Controls added to this panel from here on go into a new column to the right; false asks for
    // no bar between the two.
    glui->add_column_to_panel(files, false);
    GLUI_Button *mesh2 = glui->add_button_to_panel(files, " Malla 2 ");
    GLUI_Panel *views = glui->add_panel("Vistas");
    GLUI_Checkbox *move = glui->add_checkbox_to_panel(views, "Mover malla2", &flag);
    GLUI_Button *center = glui->add_button_to_panel(views, "Centrar");
    GLUI_Separator *sep = glui->add_separator();
    GLUI_Button *quit = glui->add_button("SALIR");

    // The column puts " Malla 2 " beside " Malla 1 ".
    EXPECT_EQ(mesh2->y_abs, mesh1->y_abs);
    EXPECT_GT(mesh2->x_abs, mesh1->x_abs + mesh1->w);
    // Each panel holds its controls; controls of a column stack downwards.
    for (const GLUI_Control *c : {mesh1, mesh2})
        EXPECT_TRUE(inside(c, files)) << c->name;
    // The vector type is spelled out because move and center are pointers to different classes,
    // from which a bare list cannot find a common type.
    for (const GLUI_Control *c : std::vector<GLUI_Control *>{move, center})
        EXPECT_TRUE(inside(c, views)) << c->name;
    // With whole pixels this means at or below the lower edge of move, so the two may touch.
    EXPECT_GT(center->y_abs, move->y_abs + move->h - 1);
    // The direct children of the window in the order they were created, which must also be their
    // order from top to bottom.
    const std::vector<GLUI_Control *> stack = {files, views, sep, quit};
    // Compares neighbours only, three pairs for four controls. Writing i + 1 < size() avoids
    // subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        EXPECT_FALSE(overlap(stack[i], stack[i + 1])) << i;
        EXPECT_GT(stack[i + 1]->y_abs, stack[i]->y_abs);
    }
    // The window is as wide as its widest panel plus the margins, and the
    // panels stretch to the same width.
    EXPECT_EQ(views->w, files->w);
    EXPECT_EQ(sep->w, files->w);
    EXPECT_GT(glui->panel_width(), files->w);
    EXPECT_LE(files->x_abs + files->w, glui->panel_width());
}

TEST_F(PanelTest, DisabledLabelsAreGreyAndCheckboxesShowTheirState)
{
    int on = 1, off = 0;
    // Both boxes carry the same label, so a difference in the pixels comes from their state and
    // not from the text.
    GLUI_Checkbox *enabled_on = glui->add_checkbox("Brillo", &on);
    GLUI_Checkbox *disabled_off = glui->add_checkbox("Brillo", &off);
    disabled_off->disable();
    vexlor_test::show(glui);
    vexlor_test::Pixels px;

    // Darkest pixel of a label, and whether the tick box has black in it.
    auto darkest_label = [&](const GLUI_Control *c) {
        // Starts at white and keeps the smallest red value found. The scan begins 19 pixels in,
        // past the tick box, so that a black tick or frame does not count as label text.
        int darkest = 255;
        for (int y = c->y_abs; y < c->y_abs + c->h; ++y)
            for (int x = c->x_abs + 19; x < c->x_abs + c->w; ++x)
                darkest = std::min(darkest, px.at(x, y).r);
        return darkest;
    };
    // Looks at a 9 by 9 area, x from 2 to 10 and y from 3 to 11 within the control, and stops at
    // the first fully black pixel.
    auto ticked = [&](const GLUI_Control *c) {
        for (int y = c->y_abs + 3; y <= c->y_abs + 11; ++y)
            for (int x = c->x_abs + 2; x <= c->x_abs + 10; ++x)
                if (px.at(x, y) == vexlor_test::Rgb{0, 0, 0})
                    return true;
        return false;
    };
    EXPECT_EQ(darkest_label(enabled_on), 0);
    EXPECT_EQ(darkest_label(disabled_off), 128); // grey 0.5
    EXPECT_TRUE(ticked(enabled_on));
    EXPECT_FALSE(ticked(disabled_off));

    glutSetWindow(glui->glut_window_id);
    // Enabling must turn the label black, and the value set next must bring the tick; both show up
    // in a single redraw.
    disabled_off->enable();
    disabled_off->set_int_val(1);
    vexlor_test::show(glui);
    vexlor_test::Pixels after;
    // The lambdas hold px by reference, so replacing its contents makes them read the new picture.
    px = after;
    EXPECT_EQ(darkest_label(disabled_off), 0);
    EXPECT_TRUE(ticked(disabled_off));
}

TEST_F(PanelTest, ColumnBarsAndSeparatorsAreDrawnAsAskedFor)
{
    GLUI_Panel *with_bar = glui->add_panel("Vistas");
    glui->add_button_to_panel(with_bar, "Centrar");
    // The two column calls differ only in the last argument, which asks for a visible bar here and
    // for none in the second panel.
    GLUI_Column *bar = glui->add_column_to_panel(with_bar, true);
    glui->add_button_to_panel(with_bar, "Centrar");
    GLUI_Separator *sep = glui->add_separator();
    GLUI_Panel *without = glui->add_panel("Cargar Ficheros");
    glui->add_button_to_panel(without, " Malla 1 ");
    GLUI_Column *no_bar = glui->add_column_to_panel(without, false);
    glui->add_button_to_panel(without, " Malla 2 ");
    vexlor_test::show(glui);
    vexlor_test::Pixels px;

    const vexlor_test::Rgb grey{128, 128, 128}, white{255, 255, 255}, bkgd{200, 200, 200};
    int mid = bar->y_abs + bar->h / 2;
    // The bar is a grey line with a white one directly to its right, which makes it look engraved.
    EXPECT_EQ(px.at(bar->x_abs + bar->w / 2, mid), grey);
    EXPECT_EQ(px.at(bar->x_abs + bar->w / 2 + 1, mid), white);
    // Checks every pixel across the column's width at half its height, since a bar might be drawn
    // at any x.
    for (int x = no_bar->x_abs; x < no_bar->x_abs + no_bar->w; ++x)
        EXPECT_EQ(px.at(x, no_bar->y_abs + no_bar->h / 2), bkgd) << x;
    // The same pair of lines turned on its side: grey, with white one pixel below.
    EXPECT_EQ(px.at(sep->x_abs + sep->w / 2, sep->y_abs + sep->h / 2), grey);
    EXPECT_EQ(px.at(sep->x_abs + sep->w / 2, sep->y_abs + sep->h / 2 + 1), white);
}

// The logic needs no window: a GLUI without one still runs its controls.
TEST(PanelLogic, ControlsWorkWithoutAWindow)
{
    VEXLOR_GLUT_OR_SKIP(); // the font metrics need GLUT, not a window
    // A local object of its own instead of the fixture's, so no panel window belongs to it.
    GLUI glui;
    int live = 0;
    // This is a plain TEST without the fixture's SetUp, so earlier calls have to be cleared here.
    g_calls.clear();
    GLUI_Checkbox *box = glui.add_checkbox("Crestas", &live, 2, record);
    // Calls the handlers directly in place of mouse events. The last argument of mouse_up_handler
    // says whether the release was over the control: 1 completes the click and turns live from 0
    // to 1.
    box->mouse_down_handler(0, 0);
    box->mouse_up_handler(0, 0, 1);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(g_calls, std::vector<int>{2});
    box->mouse_down_handler(0, 0);
    box->mouse_up_handler(0, 0, 0); // released outside
    // A completed click would have toggled live back to 0.
    EXPECT_EQ(live, 1);
    EXPECT_FALSE(box->can_draw());

    GLUI_Control named;
    std::string long_label(400, 'x');
    named.set_name(long_label.c_str());
    // Longer names are cut, not refused: of 400 characters the first 299 are kept.
    EXPECT_EQ(std::string(named.name), std::string(299, 'x'));
    EXPECT_EQ(GLUI_Master.create_glui_subwindow(1, 99), nullptr);
}

} // namespace
