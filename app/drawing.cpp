// The 3D window: one view with the loaded meshes superimposed, or two panes
// (mesh 2 below, mesh 1 above) split by a black line.  Each mesh is lit,
// coloured, drawn as triangle strips (points without strips), optionally
// wireframed in blue, and overlaid with its ridge and valley lines.
//
// [frame]   display and its panes
// [mesh]    clearing, lighting, arrays and the mesh itself
#include "app/drawing.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <new>

#include "app/ridges.h"
#include "mesh/linalg.h"
#include "panel/glui.h"

namespace {

struct Rect {
    GLint x, y, w, h;
};

Rect current_viewport()
{
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    return Rect{v[0], v[1], v[2], v[3]};
}

void set_viewport_and_scissor(const Rect &r)
{
    glViewport(r.x, r.y, r.w, r.h);
    glScissor(r.x, r.y, r.w, r.h);
}

bool has_normals(const TriMesh &mesh) { return one_per_vertex(mesh, mesh.normals); }

void finish_frame()
{
    glutSwapBuffers();
    fflush(stdout);
}

// The camera, the eye and the view pose of one pane; the caller pops the
// matrix.  The eye is where the ridge test looks from.
void begin_view(ViewRecord &views, ViewCamera &camera, const Xform &view_xf,
                const TriMesh::BoundingSphere &sphere)
{
    views.eye = inverse(view_xf) * Vec3(0.0f, 0.0f, 0.0f);
    camera.setup_view(view_xf * sphere.center, sphere.radius);
    glPushMatrix();
    glMultMatrixd(view_xf);
}

void draw_lit_view(MeshView &view, App &app)
{
    if (!view.mesh)
        return;
    set_up_lights(view, view.display);
    draw_mesh_view(view, *app.options, view.display, *app.views);
}

// A pane of one mesh: only the clear when the view holds none.
void draw_pane(App &app, MeshView &view, ViewCamera &camera, const Xform &view_xf,
               const TriMesh::BoundingSphere &sphere)
{
    if (!view.mesh)
        return;
    begin_view(*app.views, camera, view_xf, sphere);
    draw_lit_view(view, app);
    glPopMatrix();
}

void draw_single_view(App &app, const Rect &vp)
{
    ViewRecord &views = *app.views;
    MeshView &view1 = *app.experiment->view1, &view2 = *app.experiment->view2;
    set_viewport_and_scissor(vp);
    glEnable(GL_SCISSOR_TEST);
    clear_window();
    if (app.mesh_count == 1) {
        draw_pane(app, view1, views.camera, views.view_xf, views.scene_sphere);
        return;
    }
    begin_view(views, views.camera, views.view_xf, views.scene_sphere);
    for (MeshView *view : {&view1, &view2})
        if (view->display.shown)
            draw_lit_view(*view, app);
    glPopMatrix();
}

void draw_split_view(App &app, const Rect &vp)
{
    ViewRecord &views = *app.views;
    set_viewport_and_scissor(Rect{vp.x, vp.y, vp.w, vp.h / 2});
    glEnable(GL_SCISSOR_TEST);
    clear_window();
    draw_pane(app, *app.experiment->view2, views.lower_camera, views.lower_view_xf, views.sphere2);
    draw_pane_separator();
    // The scissor box keeps this clear to the upper pane.
    clear_window();
    draw_pane(app, *app.experiment->view1, views.upper_camera, views.upper_view_xf, views.sphere1);
}

void set_light(GLenum light, GLenum what, GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    const GLfloat v[4] = {r, g, b, a};
    glLightfv(light, what, v);
}

void set_global_ambient(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    const GLfloat v[4] = {r, g, b, a};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
}

void use_white()
{
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
}

// White unless there is one colour per vertex.
void use_colors(const std::vector<Color> &colors, const TriMesh &mesh)
{
    if (!one_per_vertex(mesh, colors)) {
        use_white();
        return;
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, colors.data());
}

// Mode 2's colours follow the whole-number part of the tolerance.
const std::vector<Color> &significant_colors(MeshView &view)
{
    ColorRecord &color = view.color;
    const float whole = std::trunc(color.tolerance);
    if (whole != std::trunc(color.last_tolerance)) {
        compute_significant_colors(view);
        color.last_tolerance = whole;
    }
    return color.significant_colors;
}

// A second pass over the strips: front faces as blue lines, back faces
// (seen only with both sides shown) filled blue.
void draw_wireframe(TriMesh &mesh)
{
    glPolygonMode(GL_FRONT, GL_LINE);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
    set_global_ambient(0.2f, 0.2f, 0.2f, 1.0f);
    set_light(GL_LIGHT0, GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 0.0f);
    set_light(GL_LIGHT0, GL_SPECULAR, 0.0f, 0.0f, 0.0f, 0.0f);
    set_light(GL_LIGHT1, GL_DIFFUSE, -0.2f, -0.2f, -0.2f, 0.0f);
    const GLfloat blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, blue);
    glColor3f(0.0f, 0.0f, 1.0f);
    draw_strips(mesh);
    glPolygonMode(GL_FRONT, GL_FILL);
}

} // namespace

// [frame]

void display()
{
    App &app = *g_app;
    if (app.mesh_count == 0) {
        GLUI_Master.auto_set_viewport();
        clear_window();
        finish_frame();
        return;
    }
    // A frame that runs out of memory is not shown; the matrices it pushed
    // and the arrays it bound go, so that the next frame starts clean.
    static bool out_of_memory = false;
    GLint depth = 1;
    glMatrixMode(GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    try {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        GLUI_Master.auto_set_viewport();
        Rect vp = current_viewport();
        if (app.mesh_count == 1 || app.options->view_mode == 0)
            draw_single_view(app, vp);
        else
            draw_split_view(app, vp);
    } catch (const std::bad_alloc &) {
        glMatrixMode(GL_MODELVIEW);
        GLint now = depth;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &now);
        for (; now > depth; now--)
            glPopMatrix();
        unbind_mesh_arrays();
        if (!out_of_memory)
            TriMesh::error_printf("Out of memory.\n");
        out_of_memory = true;
        fflush(stdout);
        return;
    }
    out_of_memory = false;
    finish_frame();
}

void request_redraw() { glutPostRedisplay(); }

void draw_pane_separator()
{
    Rect lower = current_viewport();
    const GLint h2 = lower.h;
    // From the window's bottom edge, not from the lower pane's.
    set_viewport_and_scissor(Rect{lower.x, h2, lower.w, h2});
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    set_viewport_and_scissor(Rect{lower.x, h2 + 1, lower.w, h2 > 0 ? h2 - 1 : 0});
}

// [mesh]

void clear_window()
{
    glDisable(GL_DITHER);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void set_up_lights(MeshView &view, DisplayRecord &display)
{
    const TriMesh *mesh = view.mesh;
    if (!display.lit || !mesh || !has_normals(*mesh)) {
        glDisable(GL_LIGHTING);
        return;
    }
    const GLfloat s = display.shiny ? 0.38f : 0.0f;
    const GLfloat specular[4] = {s, s, s, s};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64.0f);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

    set_light(GL_LIGHT0, GL_AMBIENT, 0.0f, 0.0f, 0.0f, 0.0f);
    set_light(GL_LIGHT0, GL_DIFFUSE, 0.85f, 0.85f, 0.8f, 0.85f);
    set_light(GL_LIGHT0, GL_SPECULAR, 0.85f, 0.85f, 0.85f, 0.85f);
    // A slightly negative second light, opposite the first.
    set_light(GL_LIGHT1, GL_DIFFUSE, -0.01f, -0.01f, -0.03f, -0.03f);
    set_global_ambient(0.02f, 0.02f, 0.05f, 0.05f);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, display.both_faces ? GL_TRUE : GL_FALSE);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}

void bind_mesh_arrays(MeshView &view)
{
    const TriMesh &mesh = *view.mesh;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vec3), mesh.vertices.data());
    if (has_normals(mesh)) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, sizeof(Vec3), mesh.normals.data());
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    switch (view.color.mode) {
    case 1:
        use_colors(mesh.colors, mesh);
        break;
    case 2:
        use_colors(significant_colors(view), mesh);
        break;
    default:
        use_white();
        break;
    }
}

void unbind_mesh_arrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void draw_mesh_view(MeshView &view, DisplayOptions &options, DisplayRecord &display,
                    ViewRecord &views)
{
    if (!view.mesh)
        return;
    TriMesh &mesh = *view.mesh;
    glPushMatrix();
    if (options.view_mode == 0)
        glMultMatrixd(view.xf);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (display.both_faces) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    bind_mesh_arrays(view);

    if (mesh.strips.empty()) {
        glPointSize(1.0f);
        glDrawArrays(GL_POINTS, 0, GLsizei(mesh.vertices.size()));
    } else {
        if (display.wireframe) {
            glPolygonOffset(10.0f, 10.0f);
            glEnable(GL_POLYGON_OFFSET_FILL);
        }
        draw_strips(mesh);
        draw_ridges_and_valleys(view, views, options);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glLineWidth(1.0f);
        if (display.wireframe)
            draw_wireframe(mesh);
    }
    unbind_mesh_arrays();
    glPopMatrix();
}

void draw_strips(TriMesh &mesh)
{
    for_each_strip(mesh.strips, mesh.vertices.size(), [](const int *s, int length) {
        glDrawElements(GL_TRIANGLE_STRIP, length, GL_UNSIGNED_INT, s);
    });
}
