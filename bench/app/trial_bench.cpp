// The random experiment's time per trial against its two alignments alone,
// on the same meshes from the same starting poses.  A trial adds to its two
// alignments the random pose, the restored marks, the log lines and five
// result files; the experiment adds one marking pass and the significant
// colours for all its trials.  The goal is a ratio under 1.1.
//
// Each benchmark iteration runs the experiment (the time reported), then
// replays its trials: the same starting poses (drawn again from the seed the
// experiment took from the clock), the same marks, the ICP generator and
// the overlap weights reset before both, so that the replay does exactly the
// alignment work the experiment did; "same" is 1 when the replay ended on
// the experiment's final pose bit for bit.  Counters: "trial" and "alone"
// seconds per trial, "ratio" trial / alone, "icp_iters" per trial.
//
// Pairs: "patch", two overlapping parts of a generated bumpy coloured
// surface (60 x 60 vertices); "scan", two overlapping parts of the real
// coloured patch meshes/ply/open3d_color.ply (skipped when the data folder
// is missing).
//
// Needs an X server (the experiment asks for redraws):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench/app/trial_bench
// The data folder is VEXLOR_SHARED_DATA when set, else the build's
// ../shared/data.  Everything is written in a scratch directory.
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/loading.h"
#include "app/random_experiment.h"
#include "app/records.h"
#include "app/result_files.h"
#include "tests/align/align_fixtures.h"

namespace {

std::string g_scratch;     // working directory of the run
std::string g_data;        // the shared data folder
std::string g_loaded_pair; // the pair now in the views

// Standard output and standard error to /dev/null while alive: the trials'
// notices and the alignments' per-iteration lines would drown the table.
class Silenced {
public:
    Silenced()
    {
        fflush(stdout);
        fflush(stderr);
        out_ = dup(STDOUT_FILENO);
        err_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~Silenced()
    {
        fflush(stdout);
        fflush(stderr);
        dup2(out_, STDOUT_FILENO);
        dup2(err_, STDERR_FILENO);
        close(out_);
        close(err_);
    }

private:
    int out_, err_;
};

// The two parts of mesh that overlap by about a third of its width in x,
// written as fixed.ply and moving.ply.
bool write_parts(const TriMesh &mesh)
{
    TriMesh m(mesh);
    m.need_bounding_box();
    const float lo = m.bounding_box.min[0], w = m.bounding_box.max[0] - lo;
    std::unique_ptr<TriMesh> fixed(align_test::slab(m, lo, lo + 0.67f * w));
    std::unique_ptr<TriMesh> moving(align_test::slab(m, lo + 0.33f * w, lo + w));
    return fixed->write((g_scratch + "/fixed.ply").c_str()) &&
           moving->write((g_scratch + "/moving.ply").c_str());
}

// Loads the named pair into the views, as the mesh buttons leave them.
bool load_pair(const std::string &pair)
{
    if (pair == g_loaded_pair)
        return true;
    std::unique_ptr<TriMesh> whole;
    if (pair == "patch") {
        whole.reset(align_test::bumpy_patch(60, 2.0f, true));
    } else {
        whole.reset(TriMesh::read((g_data + "/meshes/ply/open3d_color.ply").c_str()));
        if (whole)
            whole->need_normals();
    }
    Silenced quiet;
    Experiment &e = *g_app->experiment;
    if (!whole || !write_parts(*whole) || !e.view1->load(g_scratch + "/fixed.ply") ||
        !e.view2->load(g_scratch + "/moving.ply"))
        return false;
    estimate_feature_size(*e.view1);
    estimate_feature_size(*e.view2);
    g_app->mesh_count = 2;
    g_app->views->sphere2.center = e.view2->mesh->bounding_sphere.center;
    g_app->views->sphere2.radius = e.view2->mesh->bounding_sphere.radius;
    g_loaded_pair = pair;
    return true;
}

// What both runs start from: ICP generator at its initial state, no overlap
// weights, mesh 2 at the pose the experiment starts from.
void reset_runs(const Xform &start)
{
    Experiment &e = *g_app->experiment;
    g_icp_seed = 0;
    e.view1->overlap.clear();
    e.view2->overlap.clear();
    e.view2->xf = start;
}

// The experiment's starting poses, drawn again: it seeded rand with the
// clock at some second from t0 to t1; the seed is the one whose poses its
// position files hold.
bool replay_starts(time_t t0, time_t t1, const Xform &start, std::vector<Xform> &starts)
{
    MeshView &view2 = *g_app->experiment->view2;
    const float range = trial_shift_range(*view2.mesh);
    const Vec3 centre = g_app->views->sphere2.center;
    Xform last;
    if (!last.read(g_scratch + "/exp_" + std::to_string(RANDOM_TRIALS) + "_PosInicial.xf"))
        return false;
    for (time_t t = t0; t <= t1; t++) {
        srand(unsigned(t));
        starts.clear();
        for (int i = 0; i < RANDOM_TRIALS; i++)
            starts.push_back(random_trial_pose(start, centre, range));
        if (align_test::max_difference(starts.back(), last) < 1e-4)
            return true;
    }
    return false;
}

// Both alignments of every trial, as the experiment runs them; returns the
// ICP iterations they logged.
long alignments_alone(const std::vector<Xform> &starts, const std::vector<bool> &marks1,
                      const std::vector<bool> &marks2)
{
    Experiment &e = *g_app->experiment;
    long iterations = 0;
    for (const Xform &start : starts) {
        e.view2->xf = start;
        e.align(2, false, false);
        e.view2->xf = start;
        e.view1->ridges.marks = marks1;
        e.view2->ridges.marks = marks2;
        e.align_color(2, false, false);
        iterations += long(e.log.icp_errors.size() + e.log.color_icp_errors.size());
    }
    return iterations;
}

// The thread's processor time in seconds (system time included, so file
// writes count); steadier than the wall clock on a shared machine.
double cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void trial_cost(benchmark::State &state, const std::string &pair)
{
    if (!load_pair(pair)) {
        state.SkipWithError("cannot load the meshes");
        return;
    }
    Experiment &e = *g_app->experiment;
    const Xform start = e.view2->xf;
    double trial = 0.0, alone = 0.0, files = 0.0;
    long iterations = 0;
    bool same = true;
    for (auto _ : state) {
        reset_runs(start);
        const time_t t0 = current_time(nullptr);
        double t = cpu_seconds();
        {
            Silenced quiet;
            random_experiment(0);
        }
        const double experiment_seconds = cpu_seconds() - t;
        const Xform experiment_end = e.view2->xf;
        std::vector<Xform> starts;
        if (!replay_starts(t0, current_time(nullptr), start, starts)) {
            state.SkipWithError("cannot draw the experiment's starting poses again");
            return;
        }
        // The marks the experiment made and gave back to the meshes.
        const std::vector<bool> marks1 = e.view1->ridges.marks, marks2 = e.view2->ridges.marks;
        reset_runs(start);
        t = cpu_seconds();
        {
            Silenced quiet;
            iterations += alignments_alone(starts, marks1, marks2);
        }
        alone += cpu_seconds() - t;
        // One trial's files again, with the last trial's error log.
        // (Writing the table uses up its run starts: each write gets them back.)
        const ExperimentLog last = e.log;
        t = cpu_seconds();
        for (int i = 1; i <= RANDOM_TRIALS; i++) {
            e.log = last;
            save_trial_results(g_scratch + "/files.txt", i);
        }
        files += cpu_seconds() - t;
        trial += experiment_seconds;
        same = same && align_test::max_difference(e.view2->xf, experiment_end) == 0.0;
        state.SetIterationTime(experiment_seconds);
    }
    const double trials = double(state.iterations()) * RANDOM_TRIALS;
    state.counters["trial"] = trial / trials;
    state.counters["alone"] = alone / trials;
    state.counters["ratio"] = trial / alone;
    state.counters["files"] = files / trials;
    state.counters["icp_iters"] = double(iterations) / trials;
    state.counters["same"] = same;
}

// A stand-in for the save dialog: it always names exp.txt in the scratch
// directory.
bool install_log_dialog()
{
    const std::string script = g_scratch + "/zenity";
    std::ofstream f(script);
    f << "#!/bin/sh\necho '" << g_scratch << "/exp.txt'\n";
    f.close();
    if (!f || chmod(script.c_str(), 0755) != 0)
        return false;
    return setenv("PATH", g_scratch.c_str(), 1) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("trial_bench");

    const char *env = getenv("VEXLOR_SHARED_DATA");
    g_data = env ? env : VEXLOR_BENCH_SHARED_DATA;
    char scratch[] = "/tmp/trial_bench.XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        fprintf(stderr, "trial_bench: cannot make a scratch directory\n");
        return 1;
    }
    g_scratch = scratch;
    if (!install_log_dialog()) {
        fprintf(stderr, "trial_bench: cannot set up the log dialog\n");
        return 1;
    }
    TriMesh::set_verbosity(0);

    for (const char *pair : {"patch", "scan"})
        benchmark::RegisterBenchmark((std::string("trial/") + pair).c_str(), trial_cost,
                                     std::string(pair))
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_scratch, ec);
    return 0;
}
