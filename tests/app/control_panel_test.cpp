// The control panel as it stands when the event loop starts.
#include "app/slider.h"
#include "workbench_fixture.h"

namespace {

using vexlor_test::WorkbenchTest;

TEST_F(WorkbenchTest, StartsWithOnlyTheFirstStepsEnabled)
{
    EXPECT_FALSE(g_mesh2_button->enabled);
    EXPECT_FALSE(g_superimposed_radio->enabled);
    EXPECT_FALSE(g_appearance_panel1->enabled);
    EXPECT_FALSE(g_tolerance_slider2->enabled);
    EXPECT_FALSE(g_geometry_panel->enabled);
    EXPECT_FALSE(g_icp_button->enabled);
    EXPECT_FALSE(g_icp_color_button->enabled);
    EXPECT_TRUE(g_random_button->enabled);
    EXPECT_FALSE(g_initial_position_radio->enabled);
    EXPECT_FALSE(g_save_button->enabled);
    EXPECT_FALSE(g_reset_button->enabled);
}

} // namespace
