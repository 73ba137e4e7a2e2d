// The alignment benchmark's cases on real scans, shared by the benchmark
// (bench/align/icp_bench.cpp) and the test that holds them to their
// recorded answers.
//
//   a/<scan>#k  a scan against a copy of itself whose vertices are moved
//               by motion k of a table (5 to 25 degrees about oblique axes,
//               shifts up to a tenth of the box diagonal); truth known;
//   b/bun045#k  two range scans of one object taken 45 degrees apart, from
//               start k (about 45 degrees about the scanner's vertical axis,
//               perturbed); no truth;
//   c/frag115#k a coloured indoor scene cut by planes into two parts that
//               overlap by about half, the second part moved by perturbation
//               k; geometric ("icp") and colour-assisted ("color") runs.
//
// Normals, neighbour tables, KD-trees, significant colours and
// colour-difference directions are prepared once per mesh pair.  Every run
// starts as the first alignment after program start does: the ICP
// generator at its initial state, no overlap weights.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "align/experiment.h"
#include "align_fixtures.h"
#include "mesh/linalg.h"

namespace align_test {

struct BenchCase {
    std::string name;
    bool colour = false;       // align_color, else align
    std::string fixed, moving; // file stems of the meshes, for export
    Experiment *exp = nullptr; // shared by the runs of one mesh pair
    Xform start;               // view2's pose at the start of a run
    bool has_truth = false;
    Xform truth;       // view2's correct pose
    double diag = 0.0; // fixed mesh's box diagonal
    // Results of the last run.
    bool ok = false;
    Xform result;
    float error = 0.0f;
    size_t iterations = 0;
    double ms = 0.0; // the benchmark's median time
};

// The cases and the experiments they run on.
struct BenchCases {
    std::vector<std::unique_ptr<Experiment>> experiments;
    std::vector<BenchCase> cases;
};

namespace bench_detail {

inline TriMesh *read_scan(const std::string &data, const std::string &file)
{
    TriMesh *m = TriMesh::read((data + "/meshes/ply/" + file).c_str());
    if (m) {
        m->need_faces();
        m->need_normals();
        m->need_bounding_box();
    }
    return m;
}

} // namespace bench_detail

// A real scan under data's meshes/ply (faces, normals and box made), read
// once per process; null when it cannot be read.  The first call reads the
// two range scans, in a fixed order, whatever it is asked for: the
// triangulation of a range grid samples its edges with a generator that
// runs on through the process, so this keeps their meshes the same in
// every program that reads them only here.
inline const TriMesh *real_scan(const std::string &data, const std::string &file)
{
    static std::map<std::string, std::unique_ptr<TriMesh>> cache;
    if (cache.empty())
        for (const char *grid : {"stanford_bun000.ply", "stanford_bun045.ply"})
            cache[grid].reset(bench_detail::read_scan(data, grid));
    auto it = cache.find(file);
    if (it == cache.end())
        it = cache.emplace(file, bench_detail::read_scan(data, file)).first;
    return it->second.get();
}

namespace bench_detail {

// A fresh mesh (no derived data) holding m's faces and colours, its
// vertices and normals carried by the rigid motion xf.
inline TriMesh *moved_copy(const TriMesh &m, const Xform &xf)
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

inline double diagonal(const TriMesh &m) { return double(length(m.bounding_box.size())); }

inline Vec3 box_center(const TriMesh &m)
{
    return 0.5f * (m.bounding_box.min + m.bounding_box.max);
}

inline Experiment *prepared(BenchCases &set, TriMesh *fixed, TriMesh *moving)
{
    set.experiments.emplace_back(new Experiment);
    Experiment *exp = set.experiments.back().get();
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
    Vec3 shift; // in box diagonals
};

// Known motions of the self-alignment case.
inline const Motion kSelfMotions[] = {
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
inline const Start kScanStarts[] = {
    {45.0, {0.0, Vec3(0, 1, 0), Vec3(0, 0, 0)}},
    {40.0, {0.0, Vec3(0, 1, 0), Vec3(0, 0, 0)}},
    {50.0, {0.0, Vec3(0, 1, 0), Vec3(0, 0, 0)}},
    {45.0, {4.0, Vec3(1, 0, 1), Vec3(0.02f, 0, 0)}},
    {45.0, {4.0, Vec3(-1, 2, 1), Vec3(0, 0, 0.02f)}},
};

// Perturbations of the coloured scene's second part.
inline const Motion kSceneMotions[] = {
    {2.0, Vec3(1, 1, 0), Vec3(0.003f, 0, 0)},     {3.0, Vec3(1, 1, 0), Vec3(0.01f, 0, 0)},
    {5.0, Vec3(0, 1, 1), Vec3(0, 0.02f, 0)},      {8.0, Vec3(1, -1, 1), Vec3(0, 0, 0.03f)},
    {10.0, Vec3(2, 1, 1), Vec3(0.03f, 0.03f, 0)},
};

inline Xform motion(const Motion &m, const Vec3 &center, double diag)
{
    return motion_about(center, m.deg, m.axis, float(diag) * m.shift);
}

using Wanted = std::function<bool(const std::string &)>;

inline void add_self_cases(BenchCases &set, const std::string &data, const char *file,
                           const char *tag, const Wanted &wanted)
{
    std::vector<std::string> names;
    for (size_t k = 0; k < std::size(kSelfMotions); k++)
        names.push_back(std::string("a/") + tag + "#" + std::to_string(k + 1));
    if (std::none_of(names.begin(), names.end(), wanted))
        return;
    const TriMesh *scan = real_scan(data, file);
    if (!scan) {
        fprintf(stderr, "cannot read %s; its cases are left out\n", file);
        return;
    }
    for (size_t k = 0; k < std::size(kSelfMotions); k++) {
        if (!wanted(names[k]))
            continue;
        BenchCase c;
        c.name = names[k];
        c.fixed = tag;
        c.moving = std::string(tag) + "_moved" + std::to_string(k + 1);
        c.diag = diagonal(*scan);
        const Xform m = motion(kSelfMotions[k], box_center(*scan), c.diag);
        c.exp = prepared(set, new TriMesh(*scan), moved_copy(*scan, m));
        c.has_truth = true;
        c.truth = inverse(m);
        set.cases.push_back(c);
    }
}

inline void add_scan_cases(BenchCases &set, const std::string &data, const Wanted &wanted)
{
    std::vector<std::string> names;
    for (size_t k = 0; k < std::size(kScanStarts); k++)
        names.push_back("b/bun045#" + std::to_string(k + 1));
    if (std::none_of(names.begin(), names.end(), wanted))
        return;
    const TriMesh *fixed = real_scan(data, "stanford_bun000.ply");
    const TriMesh *moving = real_scan(data, "stanford_bun045.ply");
    if (!fixed || !moving) {
        fprintf(stderr, "cannot read the bunny scans; case b is left out\n");
        return;
    }
    const Vec3 center = box_center(*fixed);
    const double diag = diagonal(*fixed);
    Experiment *exp = prepared(set, new TriMesh(*fixed), new TriMesh(*moving));
    for (size_t k = 0; k < std::size(kScanStarts); k++) {
        if (!wanted(names[k]))
            continue;
        BenchCase c;
        c.name = names[k];
        c.fixed = "bun000";
        c.moving = "bun045";
        c.diag = diag;
        c.exp = exp;
        c.start = motion(kScanStarts[k].perturbation, center, diag) *
                  motion_about(center, kScanStarts[k].turn, Vec3(0, 1, 0), Vec3(0, 0, 0));
        set.cases.push_back(c);
    }
}

inline void add_scene_cases(BenchCases &set, const std::string &data, const Wanted &wanted)
{
    auto name = [](size_t k, bool colour) {
        return "c/frag115#" + std::to_string(k + 1) + (colour ? " color" : " icp");
    };
    auto pair_wanted = [&](size_t k) { return wanted(name(k, false)) || wanted(name(k, true)); };
    bool any = false;
    for (size_t k = 0; k < std::size(kSceneMotions); k++)
        any = any || pair_wanted(k);
    if (!any)
        return;
    const TriMesh *scene = real_scan(data, "open3d_frag_115.ply");
    if (!scene) {
        fprintf(stderr, "cannot read the coloured scene; case c is left out\n");
        return;
    }
    const float lo = scene->bounding_box.min[0], w = scene->bounding_box.size()[0];
    std::unique_ptr<TriMesh> part1(slab(*scene, lo, lo + 0.67f * w));
    std::unique_ptr<TriMesh> part2(slab(*scene, lo + 0.33f * w, lo + w));
    part1->need_bounding_box();
    const double diag = diagonal(*part1);
    for (size_t k = 0; k < std::size(kSceneMotions); k++) {
        if (!pair_wanted(k))
            continue;
        const Xform m = motion(kSceneMotions[k], box_center(*scene), diag);
        Experiment *exp = prepared(set, new TriMesh(*part1), moved_copy(*part2, m));
        for (bool colour : {false, true}) {
            if (!wanted(name(k, colour)))
                continue;
            BenchCase c;
            c.name = name(k, colour);
            c.colour = colour;
            c.fixed = "frag115_part1";
            c.moving = "frag115_part2_moved" + std::to_string(k + 1);
            c.diag = diag;
            c.exp = exp;
            c.has_truth = true;
            c.truth = inverse(m);
            set.cases.push_back(c);
        }
    }
}

} // namespace bench_detail

// The cases whose names wanted accepts, in table order, from the meshes
// under data (the shared data folder).  A mesh that cannot be read leaves
// its cases out, with a message.
inline void add_bench_cases(BenchCases &set, const std::string &data,
                            const bench_detail::Wanted &wanted)
{
    using namespace bench_detail;
    add_self_cases(set, data, "opencv_parasaurolophus_6700.ply", "parasaurolophus", wanted);
    add_self_cases(set, data, "stanford_bun000.ply", "bun000", wanted);
    add_scan_cases(set, data, wanted);
    add_scene_cases(set, data, wanted);
}

// One run of a case, as the first alignment after program start; fills its
// results.
inline void run_bench_case(BenchCase &c)
{
    Experiment *exp = c.exp;
    exp->view2->xf = c.start;
    exp->view1->overlap.clear();
    exp->view2->overlap.clear();
    g_icp_seed = 0u;
    c.ok = c.colour ? exp->align_color(0, false, false) : exp->align(0, false, false);
    c.result = exp->view2->xf;
    c.error = c.colour ? exp->color_icp_error : exp->icp_error;
    c.iterations = c.colour ? exp->log.color_icp_errors.size() : exp->log.icp_errors.size();
}

} // namespace align_test
