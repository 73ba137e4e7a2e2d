// Frame time of the display callback for one coloured, lit mesh of about
// a million triangles, against what the same GL can do with the same
// triangles: one indexed triangle call over the faces, with the same
// arrays and the same state (this renderer's limit).  Ridge and valley
// lines off and on.  Whole frames, buffer swap included, timed to
// glFinish in wall-clock time.
//
// Meshes (the same 708 x 708 vertices of a bumpy coloured height field):
//   mesh:0  grid: every quad split the same way; the strips run whole rows
//           (707 strips);
//   mesh:1  scan: each quad split along a diagonal drawn at random (fixed
//           seed); about 164000 strips of 6 triangles on average, as short
//           as those of the real scans in shared/data (6 to 17).
// Sides: sides:2 lights both sides ("Ver ambas caras", on by default),
// sides:1 one side with back faces culled.
// Cases:
//   display          the display callback (one call per strip)
//   limit            the faces in one glDrawElements call
//   multidraw        all strips in one glMultiDrawElements call: not how
//                    the workbench draws, but it shows what the driver
//                    spends per draw call
//
// Run under an X server, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench/app/frame_bench
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/drawing.h"
#include "app/records.h"
#include "app/ridges.h"
#include "mesh/linalg.h"
#include "panel/glui.h"
#include "tests/align/align_fixtures.h"

namespace {

const int kSide = 708; // 2 x 707 x 707 = 999698 triangles

TriMesh *g_meshes[2];

MeshView &view1() { return *g_app->experiment->view1; }

// Each quad of the grid split along a diagonal picked at random.
void split_quads_at_random(TriMesh &m)
{
    unsigned state = 1;
    m.faces.clear();
    for (int iy = 0; iy + 1 < kSide; iy++)
        for (int ix = 0; ix + 1 < kSide; ix++) {
            const int a = iy * kSide + ix, b = a + 1, c = a + kSide, d = c + 1;
            state = state * 1664525u + 1013904223u;
            if (state & 0x10000u) {
                m.faces.push_back(TriMesh::Face(a, b, d));
                m.faces.push_back(TriMesh::Face(a, d, c));
            } else {
                m.faces.push_back(TriMesh::Face(a, b, c));
                m.faces.push_back(TriMesh::Face(b, d, c));
            }
        }
}

// A mesh as the workbench holds it after a load: strips, curvatures and
// their derivatives.
TriMesh *make_mesh(bool scan_like)
{
    align_test::QuietMesh quiet;
    TriMesh *m = align_test::bumpy_patch(kSide, 2.0f, true);
    if (scan_like)
        split_quads_at_random(*m);
    m->need_strips();
    m->need_curvatures();
    m->need_dcurv();
    m->need_bounding_sphere();
    size_t strips = 0;
    for_each_strip(m->strips, m->vertices.size(), [&](const int *, int) { ++strips; });
    std::printf("mesh %d: %zu vertices, %zu triangles, %zu strips\n", int(scan_like),
                m->vertices.size(), m->faces.size(), strips);
    return m;
}

// Mesh `which` in view 1, framed, lit on one side or both; the threshold
// sits at the median |k1|, so that a good part of the candidate segments
// is drawn.
void show_mesh(int which, int sides)
{
    MeshView &view = view1();
    view.mesh = g_meshes[which];
    const TriMesh &m = *view.mesh;
    view.display.shown = true;
    view.display.both_faces = sides == 2;
    view.color.mode = 1;
    std::vector<float> k(m.principal_curv1.size());
    std::transform(m.principal_curv1.begin(), m.principal_curv1.end(), k.begin(),
                   [](float c) { return std::fabs(c); });
    std::nth_element(k.begin(), k.begin() + k.size() / 2, k.end());
    view.feature_size = g_app->options->threshold / k[k.size() / 2];

    g_app->mesh_count = 1;
    ViewRecord &v = *g_app->views;
    v.scene_sphere = m.bounding_sphere;
    v.view_xf = Xform::translation(0.0, 0.0, -5.0 * v.scene_sphere.radius) *
                Xform::translation(-v.scene_sphere.center);
}

void set_lines(bool on) { g_app->options->ridges = g_app->options->valleys = on ? 1 : 0; }

// One frame as display draws a single mesh, with the strips drawn by
// draw_triangles instead.
template <class Draw>
void reference_frame(Draw draw_triangles)
{
    App &app = *g_app;
    ViewRecord &v = *app.views;
    MeshView &view = view1();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    GLUI_Master.auto_set_viewport();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glScissor(vp[0], vp[1], vp[2], vp[3]);
    glEnable(GL_SCISSOR_TEST);
    clear_window();
    v.eye = inverse(v.view_xf) * Vec3(0.0f, 0.0f, 0.0f);
    v.camera.setup_view(v.view_xf * v.scene_sphere.center, v.scene_sphere.radius);
    glPushMatrix();
    glMultMatrixd(v.view_xf);
    set_up_lights(view, view.display);
    glPushMatrix();
    glMultMatrixd(view.xf);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (view.display.both_faces)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    bind_mesh_arrays(view);
    draw_triangles(*view.mesh);
    draw_ridges_and_valleys(view, v, *app.options);
    glLineWidth(1.0f);
    unbind_mesh_arrays();
    glPopMatrix();
    glPopMatrix();
    glutSwapBuffers();
}

// The colour buffer of the last frame.
std::vector<unsigned char> frame_pixels()
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    std::vector<unsigned char> rgb(size_t(vp[2]) * size_t(vp[3]) * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(vp[0], vp[1], vp[2], vp[3], GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// Pixels of the frame that are not the white background.
size_t covered(const std::vector<unsigned char> &rgb)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] != 255 || rgb[i + 1] != 255 || rgb[i + 2] != 255;
    return n;
}

void run_frames(benchmark::State &state, void (*frame)())
{
    show_mesh(int(state.range(0)), int(state.range(1)));
    set_lines(state.range(2) != 0);
    frame(); // the driver's lazily made state
    glFinish();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    if (covered(frame_pixels()) == 0)
        state.SkipWithError("the frame shows no mesh");
    state.counters["triangles"] = double(view1().mesh->faces.size());
}

void display_frame() { display(); }

void limit_frame()
{
    reference_frame([](TriMesh &m) {
        glDrawElements(GL_TRIANGLES, GLsizei(3 * m.faces.size()), GL_UNSIGNED_INT, m.faces.data());
    });
}

void multidraw_frame()
{
    reference_frame([](TriMesh &m) {
        std::vector<GLsizei> counts;
        std::vector<const void *> firsts;
        for_each_strip(m.strips, m.vertices.size(), [&](const int *s, int length) {
            counts.push_back(length);
            firsts.push_back(s);
        });
        glMultiDrawElements(GL_TRIANGLE_STRIP, counts.data(), GL_UNSIGNED_INT, firsts.data(),
                            GLsizei(counts.size()));
    });
}

void BM_display(benchmark::State &state) { run_frames(state, display_frame); }
void BM_limit(benchmark::State &state) { run_frames(state, limit_frame); }
void BM_multidraw(benchmark::State &state) { run_frames(state, multidraw_frame); }

} // namespace

// A frame takes up to a second: at least two seconds of frames per case.
#define FRAME_CASES(bench, name)                                                                   \
    BENCHMARK(bench)                                                                               \
        ->Name(name)                                                                               \
        ->ArgNames({"mesh", "sides", "lines"})                                                     \
        ->ArgsProduct({{0, 1}, {2, 1}, {0, 1}})                                                    \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MinTime(2.0)

FRAME_CASES(BM_display, "display");
FRAME_CASES(BM_limit, "limit");
FRAME_CASES(BM_multidraw, "multidraw");

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    glutInit(&argc, argv);
    glutInitWindowSize(1024, 900);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("frame bench");
    glutDisplayFunc([] {});
    for (int i = 0; i < 20; i++)
        glutMainLoopEvent();
    std::printf("GL renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    g_meshes[0] = make_mesh(false);
    g_meshes[1] = make_mesh(true);
    // The limit draws the same picture.
    for (int which : {0, 1}) {
        show_mesh(which, 2);
        display_frame();
        const std::vector<unsigned char> strips = frame_pixels();
        limit_frame();
        const std::vector<unsigned char> faces = frame_pixels();
        size_t differ = 0;
        for (size_t i = 0; i < strips.size(); i++)
            differ += strips[i] != faces[i];
        std::printf("mesh %d: %zu pixels covered, %zu colour bytes differ from the limit's\n",
                    which, covered(strips), differ);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    view1().mesh = nullptr;
    delete g_meshes[0];
    delete g_meshes[1];
    return 0;
}
