/*
 * Checks the state the program holds before any event: counters at zero, two separate views
 * without meshes, identity poses, unset spheres and the starting display options.
 */
#include <gtest/gtest.h>

#include "app/records.h"
#include "platform/platform.h"

namespace {

bool is_identity(const Xform &x)
{
    // In 16 entries of a 4 by 4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    // The comparison is exact, with no tolerance for rounding.
    for (int i = 0; i < 16; i++)
        if (x[i] != (i % 5 == 0 ? 1.0 : 0.0))
            return false;
    return true;
}

// g_app is built before main; what the panel first shows comes from it.
TEST(AppRecords, StateBeforeAnyEvent)
{
    // Fatal on null, because the lines below dereference the pointer.
    ASSERT_NE(g_app, nullptr);
    EXPECT_EQ(g_app->position, 0);
    EXPECT_EQ(g_app->mesh_count, 0);

    ASSERT_NE(g_app->experiment, nullptr);
    ASSERT_NE(g_app->experiment->view1, nullptr);
    ASSERT_NE(g_app->experiment->view2, nullptr);
    EXPECT_NE(g_app->experiment->view1, g_app->experiment->view2);
    EXPECT_EQ(g_app->experiment->view1->mesh, nullptr);
    EXPECT_EQ(g_app->experiment->view2->mesh, nullptr);

    const ViewRecord &v = *g_app->views;
    for (const Xform *x : {&v.view_xf, &v.upper_view_xf, &v.lower_view_xf, &v.initial_xf, &v.icp_xf,
                           &v.color_icp_xf})
        EXPECT_TRUE(is_identity(*x));
    for (const TriMesh::BoundingSphere *s : {&v.scene_sphere, &v.sphere1, &v.sphere2}) {
        EXPECT_TRUE(is_zero(s->center));
        EXPECT_FALSE(s->valid);
    }
    EXPECT_TRUE(is_zero(v.eye));
    // The cameras read the counter before main.
    for (const ViewCamera *c : {&v.camera, &v.upper_camera, &v.lower_camera}) {
        EXPECT_FLOAT_EQ(c->fov, 0.7f);
        // The exact time varies from run to run, so it is only bounded: above zero and no later
        // than now.
        EXPECT_GT(c->last_time, 0);
        EXPECT_LE(c->last_time, camera_now());
    }

    const DisplayOptions &o = *g_app->options;
    EXPECT_FALSE(o.mark_mode);
    EXPECT_EQ(o.ridges, 0);
    EXPECT_EQ(o.valleys, 0);
    EXPECT_EQ(o.derivative_test, 1);
    // The f suffix matters: the double 0.2 differs from the nearest float, so exact equality with
    // a float would fail.
    EXPECT_EQ(o.threshold, 0.2f); // "Umbral"
    EXPECT_TRUE(is_zero(o.line_color));
    EXPECT_EQ(o.view_mode, 0); // "Superpuestas"
    EXPECT_EQ(o.move_mesh2, 0);
    EXPECT_TRUE(o.upper_pane_hit);
}

} // namespace
