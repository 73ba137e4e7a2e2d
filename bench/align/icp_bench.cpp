// Alignment runs on real scans, timed on the alignment call alone (normals,
// neighbour tables, KD-trees and significant colours are prepared once,
// outside).  Cases:
//   a/parasaurolophus, a/bunny: a scan against itself moved by a known rigid
//     motion (truth: the identity pose);
//   b/bunny045: two range scans 45 degrees apart, from a start rotated 45
//     degrees about the scanner's vertical axis (no truth; compare with
//     bench/align/open3d_icp.py, which prints the same table for Open3D);
//   c/frag115: a coloured scene cut into two parts overlapping by half,
//     geometric and colour-assisted (truth: the identity pose).
// Counters: rot_deg and shift (residual motion against the truth, 0 for b),
// rms (the run's final error), iters (logged iterations), ok.
// Set VEXLOR_SHARED_DATA to the data folder when it is not ../shared/data.
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "align/experiment.h"
#include "tests/align/align_fixtures.h"

using align_test::angle_degrees;
using align_test::motion_about;
using align_test::slab;

namespace {

// Set up before any case: the data folder as an absolute path, then a
// scratch working directory, since every run leaves its final pose in the
// working directory.
const std::string &data_root()
{
    static const std::string root = [] {
        const char *env = getenv("VEXLOR_SHARED_DATA");
        std::string r = env ? env : VEXLOR_BENCH_SHARED_DATA;
        char resolved[PATH_MAX];
        if (realpath(r.c_str(), resolved))
            r = resolved;
        static char scratch[] = "/tmp/icp_bench.XXXXXX";
        if (mkdtemp(scratch) && chdir(scratch) == 0)
            atexit([] {
                unlink((std::string(scratch) + "/" + kFinalPosePath).c_str());
                rmdir(scratch);
            });
        // The mesh library's progress lines would drown the table.
        TriMesh::set_verbosity(0);
        return r;
    }();
    return root;
}
const std::string &g_data_root = data_root();

std::string data_path(const char *relative)
{
    return g_data_root + "/" + relative;
}

TriMesh *read_mesh(const char *relative)
{
    TriMesh *m = TriMesh::read(data_path(relative).c_str());
    if (m) {
        m->need_faces();
        m->need_normals();
        m->need_bounding_box();
    }
    return m;
}

struct Case {
    std::unique_ptr<Experiment> exp{new Experiment};
    Xform start;
    bool has_truth = true;
};

// Views, derived tables and trees, prepared once per case.
void prepare(Case &c)
{
    for (MeshView *v : {c.exp->view1, c.exp->view2}) {
        v->mesh->need_neighbors();
        v->mesh->need_adjacentfaces();
        v->kd = new KDtree(v->mesh->vertices);
        if (!v->mesh->colors.empty()) {
            compute_significant_colors(*v);
            v->compute_color_diffs();
        }
    }
}

Case self_case(const char *file, double deg, const Vec3 &axis, const Vec3 &shift)
{
    Case c;
    TriMesh *m = read_mesh(file);
    if (!m)
        return c;
    c.exp->view1->mesh = m;
    c.exp->view2->mesh = new TriMesh(*m);
    Vec3 center = 0.5f * (m->bounding_box.min + m->bounding_box.max);
    c.start = motion_about(center, deg, axis, length(m->bounding_box.size()) * shift);
    prepare(c);
    return c;
}

Case &case_a_parasaurolophus()
{
    static Case c = self_case("meshes/ply/opencv_parasaurolophus_6700.ply", 25.0, Vec3(1, -2, 1),
                              Vec3(0.1f, 0, 0));
    return c;
}

Case &case_a_bunny()
{
    static Case c = self_case("meshes/ply/stanford_bun000.ply", 20.0, Vec3(2, 1, -1),
                              Vec3(0, -0.08f, 0.05f));
    return c;
}

Case &case_b()
{
    static Case c = [] {
        Case b;
        b.has_truth = false;
        TriMesh *fixed = read_mesh("meshes/ply/stanford_bun000.ply");
        TriMesh *moving = read_mesh("meshes/ply/stanford_bun045.ply");
        if (!fixed || !moving)
            return b;
        b.exp->view1->mesh = fixed;
        b.exp->view2->mesh = moving;
        Vec3 center = 0.5f * (fixed->bounding_box.min + fixed->bounding_box.max);
        b.start = motion_about(center, 45.0, Vec3(0, 1, 0), Vec3(0, 0, 0));
        prepare(b);
        return b;
    }();
    return c;
}

Case &case_c()
{
    static Case c = [] {
        Case f;
        std::unique_ptr<TriMesh> scene(read_mesh("meshes/ply/open3d_frag_115.ply"));
        if (!scene)
            return f;
        const float lo = scene->bounding_box.min[0], w = scene->bounding_box.size()[0];
        f.exp->view1->mesh = slab(*scene, lo, lo + 0.67f * w);
        f.exp->view2->mesh = slab(*scene, lo + 0.33f * w, lo + w);
        Vec3 center = 0.5f * (scene->bounding_box.min + scene->bounding_box.max);
        f.start = motion_about(center, 2.0, Vec3(1, 1, 0),
                               length(scene->bounding_box.size()) * Vec3(0.003f, 0, 0));
        prepare(f);
        return f;
    }();
    return c;
}

void run_case(benchmark::State &state, Case &c, bool colour)
{
    Experiment *exp = c.exp.get();
    if (!exp->view1->mesh || !exp->view2->mesh) {
        state.SkipWithError("shared data not found");
        return;
    }
    bool ok = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Every run starts alike: same pose, same samples, overlaps anew.
        exp->view2->xf = c.start;
        exp->view1->overlap.clear();
        exp->view2->overlap.clear();
        g_icp_seed = 1u;
        state.ResumeTiming();
        ok = colour ? exp->align_color(0, false, false) : exp->align(0, false, false);
    }
    const Xform &xf = exp->view2->xf;
    state.counters["ok"] = ok;
    state.counters["rms"] = colour ? exp->color_icp_error : exp->icp_error;
    state.counters["iters"] =
        double(colour ? exp->log.color_icp_errors.size() : exp->log.icp_errors.size());
    state.counters["rot_deg"] = c.has_truth ? angle_degrees(xf) : 0.0;
    state.counters["shift"] =
        c.has_truth ? std::sqrt(xf[12] * xf[12] + xf[13] * xf[13] + xf[14] * xf[14]) : 0.0;
    if (!c.has_truth)
        fprintf(stderr, "b/bunny045 pose:\n%.9g %.9g %.9g %.9g\n%.9g %.9g %.9g %.9g\n"
                        "%.9g %.9g %.9g %.9g\n0 0 0 1\n",
                xf[0], xf[4], xf[8], xf[12], xf[1], xf[5], xf[9], xf[13], xf[2], xf[6], xf[10],
                xf[14]);
}

void BM_a_parasaurolophus(benchmark::State &s) { run_case(s, case_a_parasaurolophus(), false); }
void BM_a_bunny(benchmark::State &s) { run_case(s, case_a_bunny(), false); }
void BM_b_bunny045(benchmark::State &s) { run_case(s, case_b(), false); }
void BM_c_frag115_icp(benchmark::State &s) { run_case(s, case_c(), false); }
void BM_c_frag115_color_icp(benchmark::State &s) { run_case(s, case_c(), true); }

} // namespace

BENCHMARK(BM_a_parasaurolophus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_a_bunny)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_b_bunny045)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_c_frag115_icp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_c_frag115_color_icp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
