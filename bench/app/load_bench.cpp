// Load to first frame: the time from loading the largest real scan as the
// workbench loads mesh 1 (load_mesh, the panel brought up to date, the
// views framed) through its first frame drawn and finished (display, then
// glFinish), against the mesh reader and the derived data alone (what
// MeshView::load does: read, normals, strips, bounding sphere, curvatures,
// curvature derivatives, neighbours).  The ratio of the two closes the run;
// the goal is under 1.2.
//
// Needs an X server: xvfb-run -a -s "-screen 0 1280x1024x24" ./load_bench
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "align/mesh_view.h"
#include "app/control_panel.h"
#include "app/drawing.h"
#include "app/loading.h"
#include "app/records.h"
#include "panel/glui.h"

namespace {

const char *const kScan = VEXLOR_BENCH_SHARED_DATA "/meshes/ply/open3d_frag_115.ply";

bool exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// The workbench's window and panel, made once, as main makes them.
bool open_window()
{
    static int window = 0;
    if (window)
        return true;
    static int argc = 1;
    static char arg0[] = "load_bench";
    static char *argv[] = {arg0, nullptr};
    glutInitWindowSize(1024, 900);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInit(&argc, argv);
    window = glutCreateWindow("load_bench");
    glutDisplayFunc(display);
    GLUI *glui = GLUI_Master.create_glui_subwindow(window, GLUI_SUBWINDOW_RIGHT);
    glui->set_main_gfx_window(window);
    build_control_panel(glui);
    for (int i = 0; i < 20; ++i)
        glutMainLoopEvent();
    glutSetWindow(window);
    TriMesh::set_verbosity(0);
    return true;
}

// Mean seconds per iteration of each benchmark, for the closing ratio.
double g_first_frame = 0.0, g_read_and_derive = 0.0;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LoadToFirstFrame(benchmark::State &state)
{
    if (!exists(kScan) || !open_window()) {
        state.SkipWithError("needs the shared scan and an X display");
        return;
    }
    MeshView &view1 = *g_app->experiment->view1;
    double total = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        view1.reload_path = kScan;
        if (!load_mesh(2)) {
            state.SkipWithError("the scan did not load");
            return;
        }
        display();
        glFinish();
        total += seconds_since(t0);
    }
    state.counters["vertices"] = double(view1.mesh->vertices.size());
    g_first_frame = total / double(state.iterations());
}

void BM_ReadAndDerive(benchmark::State &state)
{
    if (!exists(kScan)) {
        state.SkipWithError("needs the shared scan");
        return;
    }
    TriMesh::set_verbosity(0);
    // Like load_mesh, each load first frees the mesh of the one before.
    MeshView view;
    double total = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        view.clear();
        if (!view.load(kScan)) {
            state.SkipWithError("the scan did not load");
            return;
        }
        total += seconds_since(t0);
    }
    g_read_and_derive = total / double(state.iterations());
}

BENCHMARK(BM_LoadToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadAndDerive)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_first_frame > 0.0 && g_read_and_derive > 0.0)
        std::printf("\nload to first frame %.1f ms, read and derived data %.1f ms: "
                    "ratio %.2f (goal: under 1.20)\n",
                    g_first_frame * 1e3, g_read_and_derive * 1e3,
                    g_first_frame / g_read_and_derive);
    return 0;
}
