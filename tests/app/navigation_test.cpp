// Navigation against the records: mouse events reaching the right camera
// with the right mode and coordinates, the poses they move, and the framing
// done by "Centrar" and "Reset".
#include <GL/freeglut.h>

#include <cmath>

#include "app/loading.h"
#include "app/navigation.h"
#include "workbench_fixture.h"

namespace {

using align_test::max_difference;
using vexlor_test::WorkbenchTest;
using vexlor_test::write_patch;

// No tolerance: the tests below use this to show that a pose was not touched at all, as well as
// that it was set to a given framing.
bool same(const Xform &a, const Xform &b) { return max_difference(a, b) == 0.0; }

// Looks at all sixteen elements for NaN and infinity. This is separate from the difference because
// a maximum found by comparisons can pass over a NaN.
bool finite(const Xform &x)
{
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// A pose unlike any framing.
const Xform kOddPose = align_test::rigid(20.0, Vec3(1, 2, 0), Vec3(0.5f, -3.0f, 7.0f));

TEST(CameraModes, FollowTheButtonsHeldWithTheWheelFirst)
{
    struct Case {
        int mask, mode;
    };
    // Each bit is 1 shifted by the GLUT button number, so the wheel's buttons 3 and 4 give 8 and
    // 16. The cases fix the precedence: 8, then 16, then right, middle and left. A bit outside
    // these, such as 32, is ignored.
    const int L = 1, M = 2, R = 4, UP = 8, DOWN = 16;
    for (const Case &c :
         {Case{0, 0}, Case{L, 1}, Case{M, 3}, Case{L | M, 3}, Case{R, 2}, Case{L | R, 2},
          Case{M | R, 2}, Case{L | M | R, 2}, Case{UP, 4}, Case{UP | L, 4}, Case{DOWN, 5},
          Case{DOWN | R, 5}, Case{UP | DOWN, 4}, Case{32 | L, 1}}) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(camera_mode_for_buttons(c.mask), c.mode);
    }
}

TEST(Framing, PutsTheCentreFiveRadiiDownTheViewAxis)
{
    TriMesh::BoundingSphere s;
    s.center = Vec3(1.0f, -2.0f, 3.0f);
    s.radius = 0.75f;
    Xform f = framing(s);
    // The rim point lies one radius above the centre. With radius 0.75 the centre lands at depth
    // -3.75, five times the radius, and the rim stays 0.75 above it, so the framing neither scales
    // nor tilts the scene.
    Vec3 c = f * s.center, rim = f * (s.center + Vec3(0.0f, s.radius, 0.0f));
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], -3.75f);
    EXPECT_FLOAT_EQ(rim[1], 0.75f);
    EXPECT_FLOAT_EQ(rim[2], -3.75f);
}

class NavigationTest : public WorkbenchTest {
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        // The mask of held buttons is a global that outlives a test. An assertion that ends a test
        // between press and release would otherwise leave a button held for the next one.
        g_mouse_buttons = 0;
    }
    void TearDown() override
    {
        g_mouse_buttons = 0;
        WorkbenchTest::TearDown();
    }

    // Two overlapping coloured patches, mesh 2 with a sidecar pose.
    void load_pair()
    {
        // A failed ASSERT returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, true, 24));
        ASSERT_TRUE(write_patch("b.ply", -0.3f, 1.0f, true, 24, &kMesh2Pose));
        ASSERT_TRUE(load_file(0, "a.ply"));
        ASSERT_TRUE(load_file(1, "b.ply"));
    }
    // Press, one motion and release of a button.
    void drag(int button, int x0, int y0, int x1, int y1)
    {
        mouse(button, GLUT_DOWN, x0, y0);
        // A motion event carries no button. What it does depends on the press before it, so the
        // three calls must stay in this order.
        motion(x1, y1);
        mouse(button, GLUT_UP, x1, y1);
    }
    // Height of the 3D viewport.
    int view_height()
    {
        int x, y, w, h;
        // This is the area that docked panels leave free, which can be smaller than the window.
        GLUI_Master.get_viewport_area(&x, &y, &w, &h);
        return h;
    }

    const Xform kMesh2Pose = align_test::rigid(4.0, Vec3(0, 1, 1), Vec3(0.05f, 0.02f, -0.03f));
};

TEST_F(NavigationTest, WheelNotchReachesTheCameraAsPressAndReleaseModes)
{
    ASSERT_TRUE(write_patch("a.ply", -1.0f, 1.0f, true, 16));
    ASSERT_TRUE(load_file(0, "a.ply"));
    struct Case {
        int wheel;      // GLUT button of the notch
        bool left_held; // a rotation drag is going on
        int press_mode, release_mode;
        double z_sign; // the scene moves away (-) or closer (+)
    };
    // With the left button held the mask is 1, and a notch of button 3 makes it 9, which is mode
    // 4. Its release leaves 1, so the camera goes back to mode 1 and the rotation carries on.
    for (const Case &c : {Case{3, false, 4, 0, -1.0}, Case{4, false, 5, 0, 1.0},
                          Case{3, true, 4, 1, -1.0}, Case{4, true, 5, 1, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "wheel " << c.wheel << (c.left_held ? " + left" : ""));
        if (c.left_held)
            mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 300, 200);
        const ViewCamera &camera = app().views->upper_camera;
        // Element 14 of the column-major matrix is the translation along z. The camera looks down
        // negative z, so a smaller value is farther away.
        double z = app().views->view_xf[14];
        mouse(c.wheel, GLUT_DOWN, 300, 200);
        EXPECT_EQ(camera.last_mode, c.press_mode);
        EXPECT_GT((app().views->view_xf[14] - z) * c.z_sign, 0.0);
        mouse(c.wheel, GLUT_UP, 300, 200);
        EXPECT_EQ(camera.last_mode, c.release_mode);
        EXPECT_EQ(g_mouse_buttons, c.left_held ? 1 : 0);
        // Sent even in the cases that never pressed the left button: a release has to clear the
        // bit, not flip it, for the mask to end at 0.
        mouse(GLUT_LEFT_BUTTON, GLUT_UP, 300, 200);
        EXPECT_EQ(g_mouse_buttons, 0);
    }
}

TEST_F(NavigationTest, SplitViewPressMovesOnlyThePaneItFellIn)
{
    ASSERT_NO_FATAL_FAILURE(load_pair());
    app().options->view_mode = 1;
    const int h = view_height(), h2 = h / 2;
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper pane" : "lower pane");
        ViewRecord &v = *app().views;
        // Copied anew for each pane, since the first turn of the loop has already moved the upper
        // one.
        const Xform view = v.view_xf, up = v.upper_view_xf, low = v.lower_view_xf;
        // The middle row of the pane. For a height of 600, h2 is 300 and the rows are 150 and 450.
        const int y = upper ? h2 / 2 : h2 + h2 / 2;
        drag(GLUT_LEFT_BUTTON, 320, y, 350, y + 12);
        EXPECT_EQ(app().options->upper_pane_hit, upper);
        EXPECT_TRUE(same(v.view_xf, view));
        EXPECT_EQ(same(v.upper_view_xf, up), !upper);
        EXPECT_EQ(same(v.lower_view_xf, low), upper);
        // Each pane's camera sees the pointer at the window row it is in:
        // the lower one only when it is given y less half the height.
        const ViewCamera &camera = upper ? v.upper_camera : v.lower_camera;
        EXPECT_EQ(camera.last_x, 350);
        // The camera counts rows from the bottom. With h2 at 300 the drag ends at row 162 in the
        // upper pane, which gives 437, and at row 462 in the lower one, which gives 137.
        EXPECT_EQ(camera.last_y, 2 * h2 - 1 - (y + 12));
    }
}

TEST_F(NavigationTest, MoveMesh2MovesMesh2AndItsInitialPoseNotTheView)
{
    ASSERT_NO_FATAL_FAILURE(load_pair());
    ViewRecord &v = *app().views;
    app().options->move_mesh2 = 1;
    // The projection of a drawn frame.
    v.camera.setup_view(v.view_xf * v.scene_sphere.center, v.scene_sphere.radius);
    const Xform view = v.view_xf, pose1 = view1().xf, pose2 = view2().xf;
    const Vec3 scene = v.scene_sphere.center;
    drag(GLUT_RIGHT_BUTTON, 300, 220, 340, 260);
    EXPECT_TRUE(same(v.view_xf, view));
    EXPECT_TRUE(same(view1().xf, pose1));
    EXPECT_GT(max_difference(view2().xf, pose2), 1e-3);
    // The initial pose follows the drag, so choosing the initial position later brings back the
    // place the mesh was dragged to.
    EXPECT_TRUE(same(v.initial_xf, view2().xf));
    EXPECT_GT(distance(v.scene_sphere.center, scene), 0.0f) << "scene sphere not updated";
}

TEST_F(NavigationTest, OneMeshDragMovesTheViewAndTheUpperPaneStartsThere)
{
    // Neither patch is given a pose file here. Mesh 2 is written now but loaded only after the
    // drag, to show what its arrival does to a view that has already been moved.
    ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, true, 24));
    ASSERT_TRUE(write_patch("b.ply", -0.3f, 1.0f, true, 24));
    ASSERT_TRUE(load_file(0, "a.ply"));
    ViewRecord &v = *app().views;
    const Xform framed = v.view_xf;
    drag(GLUT_LEFT_BUTTON, 300, 220, 340, 250);
    const Xform dragged = v.view_xf;
    EXPECT_GT(max_difference(dragged, framed), 1e-3);
    EXPECT_TRUE(same(v.upper_view_xf, dragged));
    EXPECT_EQ(distance(v.sphere1.center, v.scene_sphere.center), 0.0f);
    EXPECT_EQ(v.sphere1.radius, v.scene_sphere.radius);

    ASSERT_TRUE(load_file(1, "b.ply"));
    // Loading mesh 2 frames the single view and the lower pane afresh, but the upper pane keeps
    // the view the user had dragged mesh 1 to.
    EXPECT_TRUE(same(v.upper_view_xf, dragged));
    EXPECT_TRUE(same(v.view_xf, framing(v.scene_sphere)));
    EXPECT_TRUE(same(v.lower_view_xf, framing(v.sphere2)));
}

TEST_F(NavigationTest, EventsWithoutAMeshOnlyReReadThePanel)
{
    ViewRecord &v = *app().views;
    v.view_xf = v.upper_view_xf = v.lower_view_xf = kOddPose;
    // Only the variable changes here; the radio group keeps its own copy, which stays 0 until
    // something makes the panel read the variables again. That copy is how the test tells which
    // events do so.
    app().position = 2;
    const GLUI_RadioGroup *positions = g_initial_position_radio->group;

    center_views(0);
    EXPECT_EQ(positions->int_val, 0) << "\"Centrar\" re-read the panel";
    drag(GLUT_LEFT_BUTTON, 300, 220, 340, 250);
    mouse(3, GLUT_DOWN, 300, 220);
    mouse(3, GLUT_UP, 300, 220);
    for (const Xform *x : {&v.view_xf, &v.upper_view_xf, &v.lower_view_xf})
        EXPECT_TRUE(same(*x, kOddPose));
    EXPECT_EQ(positions->int_val, 2);

    app().position = 1;
    // The key differs from the direct call above: here the panel is read again, so the group takes
    // the new position 1.
    keyboard('c', 10, 10);
    EXPECT_EQ(positions->int_val, 1);
}

TEST_F(NavigationTest, CentrarFramesTheViewsOfTheViewMode)
{
    ASSERT_NO_FATAL_FAILURE(load_pair());
    ViewRecord &v = *app().views;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "split" : "superimposed");
        app().options->view_mode = mode;
        // Every view starts from the odd pose in both modes, so a view that was framed can be told
        // from one that was left alone.
        v.view_xf = v.upper_view_xf = v.lower_view_xf = kOddPose;
        for (ViewCamera *c : {&v.camera, &v.upper_camera, &v.lower_camera})
            c->spinning = true;
        center_views(0);
        EXPECT_EQ(same(v.view_xf, kOddPose), mode == 1);
        EXPECT_EQ(same(v.upper_view_xf, framing(v.sphere1)), mode == 1);
        EXPECT_EQ(same(v.lower_view_xf, framing(v.sphere2)), mode == 1);
        // Centring stops the spin of the single view's camera only. In split mode the poses of the
        // panes are framed but their cameras go on spinning.
        EXPECT_EQ(v.camera.spinning, mode == 1);
        EXPECT_TRUE(v.upper_camera.spinning);
        EXPECT_TRUE(v.lower_camera.spinning);
    }
    // Each pane's sphere is its mesh's own; the scene sphere holds both
    // meshes where they are placed, and touches at least one.
    const TriMesh::BoundingSphere &own1 = view1().mesh->bounding_sphere;
    const TriMesh::BoundingSphere &own2 = view2().mesh->bounding_sphere;
    EXPECT_LT(distance(v.sphere1.center, own1.center), 1e-6f);
    EXPECT_NEAR(v.sphere2.radius, own2.radius, 1e-6f);
    // The room left between the mesh's sphere and the scene's. With scene radius 2, centres 0.5
    // apart and a mesh radius of 1.2 it would be 0.3; a negative value would mean that the mesh
    // sticks out.
    float slack1 = v.scene_sphere.radius -
                   (distance(view1().xf * own1.center, v.scene_sphere.center) + own1.radius);
    float slack2 = v.scene_sphere.radius -
                   (distance(view2().xf * own2.center, v.scene_sphere.center) + own2.radius);
    EXPECT_GE(slack1, -1e-5f);
    EXPECT_GE(slack2, -1e-5f);
    // The smaller slack must be about zero, otherwise the scene sphere would be larger than the
    // meshes need.
    EXPECT_LT(std::min(slack1, slack2), 1e-5f);

    // A mesh that is not shown is left out of the scene.
    view2().display.shown = false;
    update_view_sphere(2);
    EXPECT_LT(distance(v.scene_sphere.center, own1.center), 1e-5f);
    EXPECT_NEAR(v.scene_sphere.radius, own1.radius, 1e-5f);
}

TEST_F(NavigationTest, ResetRereadsSidecarsAndWithdrawsTheResultPositions)
{
    ASSERT_NO_FATAL_FAILURE(load_pair());
    ViewRecord &v = *app().views;
    const Xform moved = align_test::rigid(-7.0, Vec3(1, 0, 0), Vec3(0.1f, 0.0f, 0.2f));
    // Replaces the pose file that load_pair wrote for mesh 2. A reset that reused the pose from
    // loading time would therefore fail the comparison below.
    ASSERT_TRUE(moved.write("b.xf"));
    ASSERT_TRUE(vexlor_test::write_file("a.xf", "not a transform\n"));
    view1().xf = view2().xf = kOddPose;
    // Enabled by hand, as no alignment has run. The reset must turn off the two result positions
    // and leave the save button on.
    for (GLUI_Control *c : {static_cast<GLUI_Control *>(g_icp_position_radio),
                            static_cast<GLUI_Control *>(g_color_icp_position_radio),
                            static_cast<GLUI_Control *>(g_save_button)})
        c->enable();
    app().position = 2;
    for (ViewCamera *c : {&v.camera, &v.upper_camera, &v.lower_camera})
        c->spinning = true;

    reset_button(0);
    EXPECT_TRUE(same(view1().xf, Xform())) << "an unreadable sidecar gives the identity";
    EXPECT_LT(max_difference(view2().xf, moved), 1e-5); // six digits in the file
    EXPECT_TRUE(same(v.initial_xf, view2().xf));
    EXPECT_EQ(app().position, 0);
    EXPECT_EQ(g_initial_position_radio->group->int_val, 0);
    EXPECT_FALSE(g_icp_position_radio->enabled);
    EXPECT_FALSE(g_color_icp_position_radio->enabled);
    EXPECT_TRUE(g_initial_position_radio->enabled);
    EXPECT_TRUE(g_save_button->enabled);
    EXPECT_TRUE(same(v.view_xf, framing(v.scene_sphere)));
    EXPECT_TRUE(same(v.upper_view_xf, framing(v.sphere1)));
    EXPECT_TRUE(same(v.lower_view_xf, framing(v.sphere2)));
    for (ViewCamera *c : {&v.camera, &v.upper_camera, &v.lower_camera})
        EXPECT_FALSE(c->spinning);
}

TEST_F(NavigationTest, ResetWithOneMeshFramesOnlyTheSingleView)
{
    ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, true, 16));
    ASSERT_TRUE(load_file(0, "a.ply"));
    ViewRecord &v = *app().views;
    // Values that the reset must replace and values that it must keep all get the same odd pose,
    // so the checks below separate the two groups.
    view1().xf = v.view_xf = v.lower_view_xf = v.initial_xf = kOddPose;
    g_icp_position_radio->enable();
    app().position = 2;
    reset_positions();
    EXPECT_TRUE(same(view1().xf, Xform())) << "no sidecar: the identity";
    EXPECT_TRUE(same(v.view_xf, framing(v.scene_sphere)));
    // With one mesh, everything that belongs to the second is left alone: the lower view, the
    // initial pose, the result position and the selected position number.
    EXPECT_TRUE(same(v.lower_view_xf, kOddPose));
    EXPECT_TRUE(same(v.initial_xf, kOddPose));
    EXPECT_TRUE(g_icp_position_radio->enabled);
    EXPECT_EQ(app().position, 2);
}

TEST_F(NavigationTest, ViewportCoveredByThePanelLeavesEveryPoseAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(load_pair());
    // A docked panel wider than the window: the 3D view has no pixel left.
    GLUI *wide = GLUI_Master.create_glui_subwindow(window, GLUI_SUBWINDOW_RIGHT);
    ASSERT_NE(wide, nullptr);
    // The caption of 400 letters forces the panel to be wider than the window.
    wide->add_button(std::string(400, 'W').c_str());
    // Creating a subwindow makes it the current GLUT window, so the main one is selected again
    // before any handler runs.
    glutSetWindow(window);
    int x, y, w, h;
    GLUI_Master.get_viewport_area(&x, &y, &w, &h);
    // The precondition of the whole test: with any width left, the drags below would move the
    // poses as usual.
    ASSERT_EQ(w, 0);

    ViewRecord &v = *app().views;
    struct Case {
        const char *name;
        int view_mode, move_mesh2;
        bool upper; // the pane pressed in
    };
    for (const Case &c : {Case{"superimposed", 0, 0, true}, Case{"mesh 2", 0, 1, true},
                          Case{"upper pane", 1, 0, true}, Case{"lower pane", 1, 0, false}}) {
        SCOPED_TRACE(c.name);
        app().options->view_mode = c.view_mode;
        app().options->move_mesh2 = c.move_mesh2;
        const int y0 = c.upper ? 5 : h - 20;
        // The order here must match that of the pointers in after, because the two arrays are
        // compared by index.
        const Xform poses[4] = {v.view_xf, v.upper_view_xf, v.lower_view_xf, view2().xf};
        for (int button : {GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON, 3, 4})
            drag(button, 5, y0, 9, y0 + 9);
        const Xform *after[4] = {&v.view_xf, &v.upper_view_xf, &v.lower_view_xf, &view2().xf};
        for (int i = 0; i < 4; i++) {
            // A division by the zero width would show up as infinity or NaN, so this is checked
            // apart from the size of the change.
            EXPECT_TRUE(finite(*after[i])) << i;
            EXPECT_LT(max_difference(*after[i], poses[i]), 1e-12) << i;
        }
    }
    delete wide;
    glutSetWindow(window);
}

} // namespace
