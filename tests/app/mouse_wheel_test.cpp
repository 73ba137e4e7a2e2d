// The mouse wheel as the workbench's mouse handler receives it: with no
// wheel callback registered, freeglut reports each notch as a press and a
// release of button 3 (one way) or 4 (the other), passed on by the panel
// toolkit like any button.
#include <vector>

#include "workbench_fixture.h"
// After gtest: Xlib's macros would break its headers.
#include "panel/x_input.h"

namespace {

using vexlor_test::WorkbenchTest;

struct Event {
    int button, state;
    bool operator==(const Event &o) const { return button == o.button && state == o.state; }
};

std::vector<Event> &events()
{
    static std::vector<Event> e;
    return e;
}

void record(int button, int state, int, int) { events().push_back({button, state}); }

TEST_F(WorkbenchTest, EachWheelNotchArrivesAsAPressAndAReleaseOfButtonThreeOrFour)
{
    VEXLOR_XINPUT_OR_SKIP(input);
    GLUI_Master.set_glutMouseFunc(record);
    vexlor_test::pump_events();
    events().clear();
    input.move_to(window, 100, 100);
    // X buttons 4 and 5 are the wheel's two ways.
    for (int x_button : {4, 5, 4}) {
        input.button(x_button, true);
        input.button(x_button, false);
    }
    ASSERT_TRUE(vexlor_test::pump_until([] { return events().size() >= 6; }));
    const std::vector<Event> want = {{3, GLUT_DOWN}, {3, GLUT_UP},   {4, GLUT_DOWN},
                                     {4, GLUT_UP},   {3, GLUT_DOWN}, {3, GLUT_UP}};
    EXPECT_EQ(events(), want);
    GLUI_Master.set_glutMouseFunc(nullptr);
}

} // namespace
