// Navigation: GLUT's mouse, motion, keyboard and reshape events turned into
// camera moves of the view poses (or of mesh 2), and the framing of the
// views on bounding spheres.
//
// A view whose mesh failed to reload is left out: its sphere keeps its last
// value and "Mover malla2" has nothing to move.
#include "app/navigation.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <vector>

#include "app/control_panel.h"
#include "app/drawing.h"
#include "app/records.h"
#include "mesh/linalg.h"
#include "panel/glui.h"

int g_mouse_buttons = 0;

namespace {

// One sphere placed in world coordinates.
struct PlacedSphere {
    Vec3 center;
    float radius;
};

// The sphere around a set of spheres: the middle of their bounding box,
// and the farthest reach from it.  False (out untouched) for an empty set.
bool enclose(const std::vector<PlacedSphere> &spheres, TriMesh::BoundingSphere &out)
{
    if (spheres.empty())
        return false;
    Vec3 lo(1e38f, 1e38f, 1e38f), hi(-1e38f, -1e38f, -1e38f);
    for (const PlacedSphere &s : spheres)
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], s.center[i] - s.radius);
            hi[i] = std::max(hi[i], s.center[i] + s.radius);
        }
    Vec3 center = 0.5f * (lo + hi);
    float radius = 0.0f;
    for (const PlacedSphere &s : spheres)
        radius = std::max(radius, distance(s.center, center) + s.radius);
    out.center = center;
    out.radius = radius;
    return true;
}

// The mesh's own bounding sphere under pose; false when the view has none.
bool placed_sphere(MeshView &view, const Xform &pose, PlacedSphere &out)
{
    if (!view.mesh)
        return false;
    view.mesh->need_bounding_sphere();
    out = {pose * view.mesh->bounding_sphere.center, view.mesh->bounding_sphere.radius};
    return true;
}

bool split_view() { return g_app->options->view_mode != 0; }

// The GL viewport of the 3D view (the window less the panel), set and read.
void view_viewport(GLint v[4])
{
    GLUI_Master.auto_set_viewport();
    glGetIntegerv(GL_VIEWPORT, v);
}

// A camera drag of a pane's pose: set-up on the pane's sphere seen through
// that pose, then the event.
void drag_pane(ViewCamera &camera, Xform &pose, const TriMesh::BoundingSphere &sphere, int x, int y,
               int mode)
{
    Vec3 center = pose * sphere.center;
    camera.setup_view(center, sphere.radius);
    camera.mouse(x, y, mode, center, sphere.radius, pose);
}

// "Mover malla2": the superimposed camera turns mesh 2 (seen through the
// view pose) while the view pose stays.
void drag_mesh2(int x, int y, int mode)
{
    ViewRecord &views = *g_app->views;
    MeshView &view2 = *g_app->experiment->view2;
    if (!view2.mesh)
        return;
    view2.mesh->need_bounding_sphere();
    const TriMesh::BoundingSphere &own = view2.mesh->bounding_sphere;
    Xform moved = views.view_xf * view2.xf;
    views.camera.mouse(x, y, mode, moved * own.center, own.radius, moved);
    view2.xf = inverse(views.view_xf) * moved;
    views.initial_xf = view2.xf;
    update_view_sphere(2);
}

// The pose from the sidecar file, or the identity without one.
void reread_pose(MeshView &view)
{
    if (view.xf_path.empty() || !view.xf.read(view.xf_path))
        view.xf = Xform();
}

} // namespace

int camera_mode_for_buttons(int mask)
{
    if (mask & (1 << 3))
        return CAMERA_WHEEL_AWAY;
    if (mask & (1 << 4))
        return CAMERA_WHEEL_CLOSER;
    // left, middle, right: left alone rotates, middle (with or without
    // left) zooms, anything with right pans.
    static const int kModes[8] = {0, 1, 3, 3, 2, 2, 2, 2};
    return kModes[mask & 7];
}

Xform framing(const TriMesh::BoundingSphere &sphere)
{
    return Xform::translation(0.0, 0.0, -5.0 * double(sphere.radius)) *
           Xform::translation(-sphere.center);
}

void update_view_sphere(int which)
{
    ViewRecord &views = *g_app->views;
    Experiment &experiment = *g_app->experiment;
    std::vector<PlacedSphere> spheres;
    PlacedSphere s;
    switch (which) {
    case 0:
    case 1:
        if (placed_sphere(which == 0 ? *experiment.view1 : *experiment.view2, Xform(), s))
            spheres.push_back(s);
        enclose(spheres, which == 0 ? views.sphere1 : views.sphere2);
        break;
    case 2:
        for (MeshView *view : {experiment.view1, experiment.view2})
            if (view->display.shown && placed_sphere(*view, view->xf, s))
                spheres.push_back(s);
        enclose(spheres, views.scene_sphere);
        break;
    default:
        break;
    }
}

void center_views(int)
{
    if (g_app->mesh_count == 0)
        return;
    ViewRecord &views = *g_app->views;
    if (!split_view()) {
        views.camera.stop_spin();
        update_view_sphere(2);
        views.view_xf = framing(views.scene_sphere);
    } else {
        update_view_sphere(0);
        views.upper_view_xf = framing(views.sphere1);
        update_view_sphere(1);
        views.lower_view_xf = framing(views.sphere2);
    }
    GLUI_Master.sync_live_all();
}

void reset_positions()
{
    App &app = *g_app;
    ViewRecord &views = *app.views;
    Experiment &experiment = *app.experiment;
    for (ViewCamera *camera : {&views.camera, &views.upper_camera, &views.lower_camera})
        camera->stop_spin();

    if (app.mesh_count == 1) {
        reread_pose(*experiment.view1);
        update_view_sphere(2);
        views.view_xf = framing(views.scene_sphere);
    } else if (app.mesh_count == 2) {
        reread_pose(*experiment.view1);
        reread_pose(*experiment.view2);
        views.initial_xf = experiment.view2->xf;
        set_enabled(g_icp_position_radio, false);
        set_enabled(g_color_icp_position_radio, false);
        app.position = 0;
        update_view_sphere(0);
        update_view_sphere(1);
        update_view_sphere(2);
        views.view_xf = framing(views.scene_sphere);
        views.upper_view_xf = framing(views.sphere1);
        views.lower_view_xf = framing(views.sphere2);
    }
    GLUI_Master.sync_live_all();
}

void reset_button(int) { reset_positions(); }

void mouse(int button, int state, int x, int y)
{
    // freeglut numbers further buttons upwards; only bits that exist.
    if (button >= 0 && button < 31) {
        if (state == GLUT_DOWN)
            g_mouse_buttons |= 1 << button;
        else
            g_mouse_buttons &= ~(1 << button);
    }
    if (split_view() && state == GLUT_DOWN) {
        GLint v[4];
        view_viewport(v);
        int from_bottom = v[1] + v[3] - 1 - y;
        g_app->options->upper_pane_hit = from_bottom < v[1] + v[3] && from_bottom > v[1] + v[3] / 2;
    }
    motion(x, y);
}

void motion(int x, int y)
{
    App &app = *g_app;
    ViewRecord &views = *app.views;
    DisplayOptions &options = *app.options;
    int mode = camera_mode_for_buttons(g_mouse_buttons);
    GLint v[4];
    view_viewport(v);
    int h2 = v[3] / 2;

    if (app.mesh_count == 1) {
        drag_pane(views.upper_camera, views.view_xf, views.scene_sphere, x, y, mode);
        // The split view's upper pane starts from the single view's pose
        // once mesh 2 arrives.
        views.upper_view_xf = views.view_xf;
        views.sphere1.center = views.scene_sphere.center;
        views.sphere1.radius = views.scene_sphere.radius;
    } else if (app.mesh_count == 2) {
        if (split_view() && options.upper_pane_hit) {
            glViewport(v[0], v[1] + h2, v[2], h2);
            drag_pane(views.upper_camera, views.upper_view_xf, views.sphere1, x, y, mode);
        } else if (split_view()) {
            glViewport(v[0], v[1], v[2], h2);
            drag_pane(views.lower_camera, views.lower_view_xf, views.sphere2, x, y - h2, mode);
        } else if (!options.move_mesh2) {
            // No set-up: the projection of the frame drawn last holds.
            Vec3 center = views.view_xf * views.scene_sphere.center;
            views.camera.mouse(x, y, mode, center, views.scene_sphere.radius, views.view_xf);
        } else {
            drag_mesh2(x, y, mode);
        }
    }
    request_redraw();
    GLUI_Master.sync_live_all();
}

void keyboard(unsigned char, int, int) { GLUI_Master.sync_live_all(); }

void reshape(int, int)
{
    GLUI_Master.auto_set_viewport();
    clear_window();
    glutSwapBuffers();
}
