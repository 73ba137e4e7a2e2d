// Ridge and valley lines from the zero crossings of e = dk1/de1, the
// derivative of the largest principal curvature along its own direction
// (the line-drawing method of Ohtake, Belyaev and Seidel): on each triangle
// whose three curvatures have the ridge's (or valley's) sign, the edges
// where the signed derivative vectors e * dir1 turn against each other hold
// the crossing, placed by linear interpolation of e.  A segment is kept
// when the interpolated curvature at one of its ends exceeds the threshold
// (scaled by the mesh's feature size).
#include "app/ridges.h"

#include <GL/gl.h>

#include <cassert>
#include <cmath>

#include "app/drawing.h"

namespace {

bool has_ridge_data(const TriMesh &mesh)
{
    const size_t n = mesh.vertices.size();
    return mesh.principal_curv1.size() == n && mesh.principal_dir1.size() == n &&
           mesh.dcurv.size() == n && mesh.normals.size() == n;
}

[[maybe_unused]] bool is_vertex(const TriMesh &mesh, int i)
{
    return i >= 0 && size_t(i) < mesh.vertices.size();
}

// Where e crosses zero between two ends, as the weight of the second end.
// Both ends at zero put the crossing halfway.
float crossing_weight(float e_first, float e_second)
{
    const float sum = std::fabs(e_first) + std::fabs(e_second);
    return sum > 0.0f ? std::fabs(e_first) / sum : 0.5f;
}

// Interpolated curvature above the threshold, 0 when at or below it (or
// not a number).
float excess(float k, float t)
{
    const float d = k - t;
    return d > 0.0f ? d : 0.0f;
}

} // namespace

void compute_view_curvature(TriMesh &mesh, ViewRecord &views, std::vector<float> &ndotv)
{
    const size_t n = mesh.vertices.size();
    ndotv.assign(n, 0.0f);
    if (mesh.normals.size() != n)
        return;
    for (size_t i = 0; i < n; i++) {
        Vec3 d = views.eye - mesh.vertices[i];
        d *= 1.0f / length(d);
        ndotv[i] = dot(d, mesh.normals[i]);
    }
}

void draw_ridges_and_valleys(MeshView &view, ViewRecord &views, DisplayOptions &options)
{
    if (!view.mesh)
        return;
    TriMesh &mesh = *view.mesh;
    const float t = options.threshold / view.feature_size;
    const bool derivative_test = options.derivative_test != 0;
    if (!has_ridge_data(mesh))
        return;

    // Marking looks at no face's side, so only drawn lines need the view.
    std::vector<float> &ndotv = view.ridges.ndotv;
    if (options.mark_mode) {
        if (view.ridges.marks.size() != mesh.vertices.size())
            return;
        if (options.ridges)
            draw_ridges_over_mesh(view, options, true, ndotv, false, derivative_test, t);
        if (options.valleys)
            draw_ridges_over_mesh(view, options, false, ndotv, false, derivative_test, t);
        return;
    }
    if (options.ridges || options.valleys)
        compute_view_curvature(mesh, views, ndotv);

    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    options.line_color = Vec3(0.05f, 0.05f, 0.05f);
    for (bool ridge : {true, false}) {
        if (!(ridge ? options.ridges : options.valleys))
            continue;
        glLineWidth(3.0f);
        glBegin(GL_LINES);
        draw_ridges_over_mesh(view, options, ridge, ndotv, true, derivative_test, t);
        glEnd();
    }
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void draw_ridges_over_mesh(MeshView &view, DisplayOptions &options, bool ridge,
                           const std::vector<float> &ndotv, bool backface_test,
                           bool derivative_test, float t)
{
    if (!view.mesh || !has_ridge_data(*view.mesh))
        return;
    const TriMesh &mesh = *view.mesh;
    if (backface_test && ndotv.size() != mesh.vertices.size())
        return;
    // Every triangle as (k - 2, k - 1, k), whatever its place in the strip.
    for_each_strip(mesh.strips, mesh.vertices.size(), [&](const int *s, int length) {
        for (int k = 2; k < length; k++)
            draw_ridges_in_face(view, options, s[k - 2], s[k - 1], s[k], ridge, ndotv,
                                backface_test, derivative_test, t);
    });
}

void draw_ridges_in_face(MeshView &view, DisplayOptions &options, int i0, int i1, int i2,
                         bool ridge, const std::vector<float> &ndotv, bool backface_test,
                         bool derivative_test, float t)
{
    const TriMesh &mesh = *view.mesh;
    assert(has_ridge_data(mesh) && is_vertex(mesh, i0) && is_vertex(mesh, i1) &&
           is_vertex(mesh, i2));
    if (backface_test && ndotv[i0] <= 0.0f && ndotv[i1] <= 0.0f && ndotv[i2] <= 0.0f)
        return;

    const float k0 = mesh.principal_curv1[i0], k1 = mesh.principal_curv1[i1],
                k2 = mesh.principal_curv1[i2];
    if (ridge ? (k0 <= 0.0f || k1 <= 0.0f || k2 <= 0.0f) : (k0 >= 0.0f || k1 >= 0.0f || k2 >= 0.0f))
        return;

    const float s = ridge ? 1.0f : -1.0f;
    const float e0 = mesh.dcurv[i0][0], e1 = mesh.dcurv[i1][0], e2 = mesh.dcurv[i2][0];
    const Vec3 t0 = (s * e0) * mesh.principal_dir1[i0];
    const Vec3 t1 = (s * e1) * mesh.principal_dir1[i1];
    const Vec3 t2 = (s * e2) * mesh.principal_dir1[i2];
    bool z01 = dot(t0, t1) <= 0.0f, z12 = dot(t1, t2) <= 0.0f, z20 = dot(t2, t0) <= 0.0f;
    if (z01 + z12 + z20 < 2)
        return;

    if (derivative_test) {
        const Vec3 &p0 = mesh.vertices[i0], &p1 = mesh.vertices[i1], &p2 = mesh.vertices[i2];
        const Vec3 d01 = p1 - p0, d12 = p2 - p1, d20 = p0 - p2;
        // The derivative must fall through zero along the edge, not rise.
        z01 = z01 && (dot(t0, d01) >= 0.0f || dot(t1, d01) <= 0.0f);
        z12 = z12 && (dot(t1, d12) >= 0.0f || dot(t2, d12) <= 0.0f);
        z20 = z20 && (dot(t2, d20) >= 0.0f || dot(t0, d20) <= 0.0f);
        if (z01 + z12 + z20 < 2)
            return;
    }

    if (!z01) {
        emit_ridge_segment(view, options, i1, i2, i0, e1, e2, e0, k1, k2, k0, t, false);
    } else if (!z12) {
        emit_ridge_segment(view, options, i2, i0, i1, e2, e0, e1, k2, k0, k1, t, false);
    } else if (!z20) {
        emit_ridge_segment(view, options, i0, i1, i2, e0, e1, e2, k0, k1, k2, t, false);
    } else {
        emit_ridge_segment(view, options, i1, i2, i0, e1, e2, e0, k1, k2, k0, t, true);
        emit_ridge_segment(view, options, i2, i0, i1, e2, e0, e1, k2, k0, k1, t, true);
        emit_ridge_segment(view, options, i0, i1, i2, e0, e1, e2, k0, k1, k2, t, true);
    }
}

void emit_ridge_segment(MeshView &view, DisplayOptions &options, int a, int b, int c, float e_a,
                        float e_b, float e_c, float k_a, float k_b, float k_c, float t,
                        bool to_centre)
{
    const TriMesh &mesh = *view.mesh;
    assert(is_vertex(mesh, a) && is_vertex(mesh, b) && is_vertex(mesh, c));
    const Vec3 &p_a = mesh.vertices[a], &p_b = mesh.vertices[b], &p_c = mesh.vertices[c];

    const float w_b = crossing_weight(e_a, e_b), w_a = 1.0f - w_b;
    const Vec3 p = w_a * p_a + w_b * p_b;
    const float k1 = excess(std::fabs(w_a * k_a + w_b * k_b), t);

    float u_b = 0.0f, u_c = 0.0f, k2;
    Vec3 q;
    if (to_centre) {
        q = (p_a + p_b + p_c) / 3.0f;
        k2 = excess(std::fabs(k_a + k_b + k_c) / 3.0f, t);
    } else {
        u_c = crossing_weight(e_b, e_c);
        u_b = 1.0f - u_c;
        q = u_b * p_b + u_c * p_c;
        k2 = excess(std::fabs(u_b * k_b + u_c * k_c), t);
    }
    if (k1 == 0.0f && k2 == 0.0f)
        return;

    if (options.mark_mode) {
        std::vector<bool> &marks = view.ridges.marks;
        assert(marks.size() == mesh.vertices.size());
        // Each crossing marks the nearer end of its edge; a tie marks the
        // second.
        marks[w_b < w_a ? a : b] = true;
        if (!to_centre)
            marks[u_c < u_b ? b : c] = true;
        return;
    }
    glColor3fv(options.line_color);
    glVertex3fv(p);
    glColor3fv(options.line_color);
    glVertex3fv(q);
}

void mark_ridge_vertices(App &app)
{
    DisplayOptions &options = *app.options;
    const int ridges = options.ridges, valleys = options.valleys;
    options.mark_mode = true;
    if (options.ridges == 0)
        options.ridges = 1;
    if (options.valleys == 0)
        options.valleys = 1;
    MeshView *views[2] = {app.experiment->view1, app.experiment->view2};
    for (MeshView *view : views)
        if (view->mesh)
            view->ridges.marks.assign(view->mesh->vertices.size(), false);
    for (MeshView *view : views)
        if (view->mesh)
            draw_ridges_and_valleys(*view, *app.views, options);
    options.ridges = ridges;
    options.valleys = valleys;
    options.mark_mode = false;
}
