// Alignment runs on real scans (the cases of tests/align/benchmark_cases.h),
// timed on the alignment call alone, for a side-by-side table with Open3D
// (bench/align/open3d_icp.py; the driver bench/align/icp_bench.sh runs
// both).  Each case runs kRepeats times (identical runs) and reports the
// median time and the time per iteration.  Every answer is compared bit for
// bit with the recorded one (tests/align/golden_alignments.tsv); the table
// ends with the differences, if any.
//
// Usage: icp_bench [OUT_DIR [PREFIX]]
//   Prints our table (only the cases whose names start with PREFIX, when
//   given: for profiling one case).  With OUT_DIR, also writes there the meshes every case
//   used (raw little-endian float32: x y z per vertex, and r g b per vertex
//   for coloured meshes) and cases.tsv, one line per case: name, method,
//   fixed and moving file stems, whether coloured, box diagonal, start pose,
//   truth pose (or "-"), our median ms, ok, final pose, final error,
//   iterations.  Poses are 16 numbers, column-major like Xform.
// The data folder is VEXLOR_SHARED_DATA when set, else the build's
// ../shared/data.  Runs happen in a scratch directory, since every run
// leaves its final pose in the working directory.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "align/experiment.h"
#include "mesh/linalg.h"
#include "tests/align/benchmark_cases.h"
#include "tests/align/golden.h"

using align_test::angle_degrees;
using align_test::BenchCase;
using align_test::bench_detail::box_center;

namespace {

constexpr int kRepeats = 5;

std::string absolute(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

double milliseconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void run(BenchCase &c)
{
    std::vector<double> times;
    for (int r = 0; r < kRepeats; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        run_bench_case(c);
        times.push_back(milliseconds_since(t0));
    }
    std::nth_element(times.begin(), times.begin() + kRepeats / 2, times.end());
    c.ms = times[kRepeats / 2];
}

// Residual of a result against the truth: the angle of their relative
// rotation, and how far apart they put the moving mesh's box centre, in
// box diagonals.
void residual(const BenchCase &c, double &deg, double &shift)
{
    const Xform d = c.result * inverse(c.truth);
    deg = angle_degrees(d);
    const TriMesh &m = *c.exp->view2->mesh;
    const Vec3 p = box_center(m);
    shift = double(length(c.result * p - c.truth * p)) / c.diag;
}

bool write_floats(const std::string &path, const std::vector<float> &values)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(values.data(), sizeof(float), values.size(), f) == values.size();
    return fclose(f) == 0 && ok;
}

bool export_mesh(const std::string &dir, const std::string &stem, const TriMesh &m)
{
    std::vector<float> xyz, rgb;
    for (const Vec3 &v : m.vertices)
        xyz.insert(xyz.end(), {v[0], v[1], v[2]});
    for (const Color &c : m.colors)
        rgb.insert(rgb.end(), {c[0], c[1], c[2]});
    return write_floats(dir + "/" + stem + ".xyz.f32", xyz) &&
           (rgb.empty() || write_floats(dir + "/" + stem + ".rgb.f32", rgb));
}

void print_pose(FILE *f, const Xform &xf)
{
    for (int i = 0; i < 16; i++)
        fprintf(f, "\t%.17g", xf[i]);
}

bool export_cases(const std::string &dir, const std::vector<BenchCase> &cases)
{
    std::vector<std::string> written;
    for (const BenchCase &c : cases) {
        const std::pair<const std::string *, const TriMesh *> meshes[] = {
            {&c.fixed, c.exp->view1->mesh}, {&c.moving, c.exp->view2->mesh}};
        for (const auto &m : meshes) {
            if (std::find(written.begin(), written.end(), *m.first) != written.end())
                continue;
            if (!export_mesh(dir, *m.first, *m.second))
                return false;
            written.push_back(*m.first);
        }
    }
    FILE *f = fopen((dir + "/cases.tsv").c_str(), "w");
    if (!f)
        return false;
    for (const BenchCase &c : cases) {
        fprintf(f, "%s\t%s\t%s\t%s\t%d\t%.9g", c.name.c_str(), c.colour ? "color" : "icp",
                c.fixed.c_str(), c.moving.c_str(), int(c.colour), c.diag);
        print_pose(f, c.start);
        if (c.has_truth)
            print_pose(f, c.truth);
        else
            fprintf(f, "\t-");
        fprintf(f, "\t%.4f\t%d", c.ms, int(c.ok));
        print_pose(f, c.result);
        fprintf(f, "\t%.9g\t%zu\n", double(c.error), c.iterations);
    }
    return fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3) {
        fprintf(stderr, "usage: %s [OUT_DIR [PREFIX]]\n", argv[0]);
        return 2;
    }
    const char *env = getenv("VEXLOR_SHARED_DATA");
    const std::string data = absolute(env ? env : VEXLOR_BENCH_SHARED_DATA);
    const std::string out = argc > 1 ? absolute(argv[1]) : std::string();
    const std::string prefix = argc > 2 ? argv[2] : "";
    if (!out.empty())
        mkdir(out.c_str(), 0777);

    char scratch[] = "/tmp/icp_bench.XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        fprintf(stderr, "icp_bench: cannot make a scratch directory\n");
        return 1;
    }
    // The mesh library's progress lines would drown the table.
    TriMesh::set_verbosity(0);

    align_test::BenchCases set;
    align_test::add_bench_cases(
        set, data, [&](const std::string &name) { return name.rfind(prefix, 0) == 0; });
    std::vector<BenchCase> &cases = set.cases;

    printf("%-20s %9s %9s %3s %6s %12s %10s %10s\n", "case", "ours ms", "us/iter", "ok", "iters",
           "error", "rot deg", "shift/diag");
    std::vector<std::string> differences;
    for (BenchCase &c : cases) {
        run(c);
        const std::string diff = align_test::check_golden(c.name, c.result, c.error, c.iterations);
        if (!diff.empty())
            differences.push_back(c.name + ":" + diff);
        printf("%-20s %9.2f %9.1f %3d %6zu %12.4g", c.name.c_str(), c.ms,
               c.iterations ? 1000.0 * c.ms / double(c.iterations) : 0.0, int(c.ok), c.iterations,
               double(c.error));
        if (c.has_truth) {
            double deg, shift;
            residual(c, deg, shift);
            printf(" %10.3g %10.3g\n", deg, shift);
        } else {
            printf(" %10s %10s\n", "-", "-");
        }
        fflush(stdout);
    }

    if (differences.empty())
        printf("golden table: all %zu answers identical, bit for bit\n", cases.size());
    for (const std::string &d : differences)
        printf("golden table DIFFERS: %s\n", d.c_str());

    unlink((std::string(scratch) + "/" + kFinalPosePath).c_str());
    rmdir(scratch);
    if (!out.empty() && !export_cases(out, cases)) {
        fprintf(stderr, "icp_bench: cannot write the cases to %s\n", out.c_str());
        return 1;
    }
    return cases.empty() ? 1 : 0;
}
