// Alignment runs on real scans, timed on the alignment call alone, for a
// side-by-side table with Open3D (bench/align/open3d_icp.py; the driver
// bench/align/icp_bench.sh runs both).  Normals, neighbour tables,
// KD-trees, significant colours and colour-difference directions are
// prepared once per case, outside the timed call.
//
// Cases:
//   a/<scan>#k  a scan against a copy of itself whose vertices are moved
//               by motion k of a table (5 to 25 degrees about oblique axes,
//               shifts up to a tenth of the box diagonal); truth known;
//   b/bun045#k  two range scans of one object taken 45 degrees apart, from
//               start k (about 45 degrees about the scanner's vertical axis,
//               perturbed); no truth here, the Open3D script makes one;
//   c/frag115#k a coloured indoor scene cut by planes into two parts that
//               overlap by about half, the second part moved by perturbation
//               k; geometric ("icp") and colour-assisted ("color") runs.
//
// Every run starts as the first alignment after program start does: the
// ICP generator at its initial state, no overlap weights.  Each case runs
// kRepeats times (identical runs) and reports the median time.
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
#include "tests/align/align_fixtures.h"

using align_test::angle_degrees;
using align_test::motion_about;
using align_test::slab;

namespace {

constexpr int kRepeats = 5;

std::string absolute(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

TriMesh *read_mesh(const std::string &data, const char *relative)
{
    TriMesh *m = TriMesh::read((data + "/meshes/ply/" + relative).c_str());
    if (m) {
        m->need_faces();
        m->need_normals();
        m->need_bounding_box();
    }
    return m;
}

// A fresh mesh (no derived data) holding m's faces and colours, its
// vertices and normals carried by the rigid motion xf.
TriMesh *moved_copy(const TriMesh &m, const Xform &xf)
{
    TriMesh *out = new TriMesh;
    const Xform nxf = normal_matrix(xf);
    const Vec3 origin = nxf * Vec3(0, 0, 0);
    out->faces = m.faces;
    out->colors = m.colors;
    for (const Vec3 &v : m.vertices)
        out->vertices.push_back(xf * v);
    for (const Vec3 &n : m.normals) {
        Vec3 r = nxf * n - origin;
        out->normals.push_back(normalize(r));
    }
    out->need_bounding_box();
    return out;
}

double diagonal(const TriMesh &m)
{
    return double(length(m.bounding_box.size()));
}

Vec3 box_center(const TriMesh &m)
{
    return 0.5f * (m.bounding_box.min + m.bounding_box.max);
}

struct Case {
    std::string name;
    bool colour = false;         // align_color, else align
    std::string fixed, moving;   // file stems of the exported meshes
    Experiment *exp = nullptr;   // shared by the runs of one mesh pair
    Xform start;                 // view2's pose at the start of a run
    bool has_truth = false;
    Xform truth;                 // view2's correct pose
    double diag = 0.0;           // fixed mesh's box diagonal
    // Results.
    double ms = 0.0;
    bool ok = false;
    Xform result;
    float error = 0.0f;
    size_t iterations = 0;
};

// Owns the experiments; each holds one fixed and one moving mesh.
std::vector<std::unique_ptr<Experiment>> g_experiments;

Experiment *prepared(TriMesh *fixed, TriMesh *moving)
{
    g_experiments.emplace_back(new Experiment);
    Experiment *exp = g_experiments.back().get();
    exp->view1->mesh = fixed;
    exp->view2->mesh = moving;
    for (MeshView *v : {exp->view1, exp->view2}) {
        v->mesh->need_normals();
        v->mesh->need_neighbors();
        v->mesh->need_adjacentfaces();
        v->mesh->need_bounding_box();
        v->kd = new KDtree(v->mesh->vertices);
        if (!v->mesh->colors.empty()) {
            compute_significant_colors(*v);
            v->compute_color_diffs();
        }
    }
    return exp;
}

struct Motion {
    double deg;
    Vec3 axis;
    Vec3 shift;   // in box diagonals
};

// Known motions of the self-alignment case.
const Motion kSelfMotions[] = {
    {5.0, Vec3(1, 1, 1), Vec3(0.02f, 0, 0)},
    {10.0, Vec3(1, -2, 1), Vec3(0, 0.04f, -0.02f)},
    {15.0, Vec3(-2, 1, 3), Vec3(0.05f, 0.03f, 0)},
    {20.0, Vec3(2, 1, -1), Vec3(0, -0.08f, 0.05f)},
    {25.0, Vec3(1, 3, -2), Vec3(0.06f, -0.06f, 0.05f)},
};

// Starts of the range-scan pair: a turn about the vertical axis, then a
// perturbation (both about the fixed scan's box centre).
struct Start {
    double turn;
    Motion perturbation;
};
const Start kScanStarts[] = {
    {45.0, {0.0, Vec3(0, 1, 0), Vec3(0, 0, 0)}},
    {40.0, {0.0, Vec3(0, 1, 0), Vec3(0, 0, 0)}},
    {50.0, {0.0, Vec3(0, 1, 0), Vec3(0, 0, 0)}},
    {45.0, {4.0, Vec3(1, 0, 1), Vec3(0.02f, 0, 0)}},
    {45.0, {4.0, Vec3(-1, 2, 1), Vec3(0, 0, 0.02f)}},
};

// Perturbations of the coloured scene's second part.
const Motion kSceneMotions[] = {
    {2.0, Vec3(1, 1, 0), Vec3(0.003f, 0, 0)},
    {3.0, Vec3(1, 1, 0), Vec3(0.01f, 0, 0)},
    {5.0, Vec3(0, 1, 1), Vec3(0, 0.02f, 0)},
    {8.0, Vec3(1, -1, 1), Vec3(0, 0, 0.03f)},
    {10.0, Vec3(2, 1, 1), Vec3(0.03f, 0.03f, 0)},
};

Xform motion(const Motion &m, const Vec3 &center, double diag)
{
    return motion_about(center, m.deg, m.axis, float(diag) * m.shift);
}

void add_self_cases(std::vector<Case> &cases, const std::string &data, const char *file,
                    const char *tag)
{
    std::unique_ptr<TriMesh> scan(read_mesh(data, file));
    if (!scan) {
        fprintf(stderr, "icp_bench: cannot read %s; its cases are left out\n", file);
        return;
    }
    for (size_t k = 0; k < std::size(kSelfMotions); k++) {
        Case c;
        c.name = std::string("a/") + tag + "#" + std::to_string(k + 1);
        c.fixed = tag;
        c.moving = std::string(tag) + "_moved" + std::to_string(k + 1);
        c.diag = diagonal(*scan);
        const Xform m = motion(kSelfMotions[k], box_center(*scan), c.diag);
        c.exp = prepared(new TriMesh(*scan), moved_copy(*scan, m));
        c.has_truth = true;
        c.truth = inverse(m);
        cases.push_back(c);
    }
}

void add_scan_cases(std::vector<Case> &cases, const std::string &data)
{
    TriMesh *fixed = read_mesh(data, "stanford_bun000.ply");
    TriMesh *moving = read_mesh(data, "stanford_bun045.ply");
    if (!fixed || !moving) {
        fprintf(stderr, "icp_bench: cannot read the bunny scans; case b is left out\n");
        delete fixed;
        delete moving;
        return;
    }
    const Vec3 center = box_center(*fixed);
    const double diag = diagonal(*fixed);
    Experiment *exp = prepared(fixed, moving);
    for (size_t k = 0; k < std::size(kScanStarts); k++) {
        Case c;
        c.name = "b/bun045#" + std::to_string(k + 1);
        c.fixed = "bun000";
        c.moving = "bun045";
        c.diag = diag;
        c.exp = exp;
        c.start = motion(kScanStarts[k].perturbation, center, diag) *
                  motion_about(center, kScanStarts[k].turn, Vec3(0, 1, 0), Vec3(0, 0, 0));
        cases.push_back(c);
    }
}

void add_scene_cases(std::vector<Case> &cases, const std::string &data)
{
    std::unique_ptr<TriMesh> scene(read_mesh(data, "open3d_frag_115.ply"));
    if (!scene) {
        fprintf(stderr, "icp_bench: cannot read the coloured scene; case c is left out\n");
        return;
    }
    const float lo = scene->bounding_box.min[0], w = scene->bounding_box.size()[0];
    std::unique_ptr<TriMesh> part1(slab(*scene, lo, lo + 0.67f * w));
    std::unique_ptr<TriMesh> part2(slab(*scene, lo + 0.33f * w, lo + w));
    part1->need_bounding_box();
    const double diag = diagonal(*part1);
    for (size_t k = 0; k < std::size(kSceneMotions); k++) {
        const Xform m = motion(kSceneMotions[k], box_center(*scene), diag);
        Experiment *exp = prepared(new TriMesh(*part1), moved_copy(*part2, m));
        for (bool colour : {false, true}) {
            Case c;
            c.name = "c/frag115#" + std::to_string(k + 1) + (colour ? " color" : " icp");
            c.colour = colour;
            c.fixed = "frag115_part1";
            c.moving = "frag115_part2_moved" + std::to_string(k + 1);
            c.diag = diag;
            c.exp = exp;
            c.has_truth = true;
            c.truth = inverse(m);
            cases.push_back(c);
        }
    }
}

double milliseconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

void run(Case &c)
{
    Experiment *exp = c.exp;
    std::vector<double> times;
    for (int r = 0; r < kRepeats; r++) {
        exp->view2->xf = c.start;
        exp->view1->overlap.clear();
        exp->view2->overlap.clear();
        g_icp_seed = 0u;
        const auto t0 = std::chrono::steady_clock::now();
        c.ok = c.colour ? exp->align_color(0, false, false) : exp->align(0, false, false);
        times.push_back(milliseconds_since(t0));
    }
    std::nth_element(times.begin(), times.begin() + kRepeats / 2, times.end());
    c.ms = times[kRepeats / 2];
    c.result = exp->view2->xf;
    c.error = c.colour ? exp->color_icp_error : exp->icp_error;
    c.iterations = c.colour ? exp->log.color_icp_errors.size() : exp->log.icp_errors.size();
}

// Residual of a result against the truth: the angle of their relative
// rotation, and how far apart they put the moving mesh's box centre, in
// box diagonals.
void residual(const Case &c, double &deg, double &shift)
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

bool export_cases(const std::string &dir, const std::vector<Case> &cases)
{
    std::vector<std::string> written;
    for (const Case &c : cases) {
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
    for (const Case &c : cases) {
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

    std::vector<Case> cases;
    add_self_cases(cases, data, "opencv_parasaurolophus_6700.ply", "parasaurolophus");
    add_self_cases(cases, data, "stanford_bun000.ply", "bun000");
    add_scan_cases(cases, data);
    add_scene_cases(cases, data);
    cases.erase(std::remove_if(cases.begin(), cases.end(),
                               [&](const Case &c) { return c.name.rfind(prefix, 0) != 0; }),
                cases.end());

    printf("%-20s %9s %3s %6s %12s %10s %10s\n", "case", "ours ms", "ok", "iters", "error",
           "rot deg", "shift/diag");
    for (Case &c : cases) {
        run(c);
        printf("%-20s %9.2f %3d %6zu %12.4g", c.name.c_str(), c.ms, int(c.ok), c.iterations,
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

    unlink((std::string(scratch) + "/" + kFinalPosePath).c_str());
    rmdir(scratch);
    if (!out.empty() && !export_cases(out, cases)) {
        fprintf(stderr, "icp_bench: cannot write the cases to %s\n", out.c_str());
        return 1;
    }
    return cases.empty() ? 1 : 0;
}
