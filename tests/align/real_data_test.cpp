// Alignment of real scans: self-alignment against known motions, two range
// scans of one object, and a coloured scene cut into overlapping parts;
// each answer, and those of a few benchmark cases, also bit for bit as
// recorded (golden_alignments.tsv).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "align/experiment.h"
#include "align/occupancy_grid.h"
#include "align_fixtures.h"
#include "benchmark_cases.h"
#include "fresh_directory.h"
#include "golden.h"
#include "support/test_support.h"

using align_test::angle_degrees;
using align_test::motion_about;
using align_test::slab;

namespace {

// The data folder (the meshes sit in its meshes/ply), or "" without it.
std::string data_folder()
{
    const std::string meshes = vexlor_test::shared_data("meshes/ply");
    return meshes.empty() ? meshes : meshes.substr(0, meshes.size() - std::strlen("/meshes/ply"));
}

// Each real mesh is read once per test program, as the benchmark reads it.
const TriMesh *shared_mesh(const std::string &file)
{
    return align_test::real_scan(data_folder(), file);
}

Vec3 box_center(const TriMesh *m) { return 0.5f * (m->bounding_box.min + m->bounding_box.max); }

float box_diagonal(const TriMesh *m) { return length(m->bounding_box.size()); }

// The range scans' meshes depend on the range grids read before them in the
// process; a whole-program run that reads others first differs for that
// reason alone.
const char *const kHistoryNote =
    " (the answers hold when these tests are the first in their process to read range scans,"
    " as under ctest)";

// The recorded answer of a run, as a test assertion.
testing::AssertionResult matches_golden(const std::string &name, const Experiment &exp, bool colour)
{
    const std::string diff = align_test::check_golden(
        name, exp.view2->xf, colour ? exp.color_icp_error : exp.icp_error,
        colour ? exp.log.color_icp_errors.size() : exp.log.icp_errors.size());
    if (diff.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << name << " differs from its recorded answer:" << diff << kHistoryNote;
}

float mean_edge_length(const TriMesh *m)
{
    double sum = 0.0;
    for (const TriMesh::Face &f : m->faces)
        for (int k = 0; k < 3; k++)
            sum += distance(m->vertices[f[k]], m->vertices[f[(k + 1) % 3]]);
    return float(sum / (3.0 * m->faces.size()));
}

using RealAlignment = align_test::InFreshDirectory;

// The two range scans of the bunny, 45 degrees apart.
class RangeScans : public RealAlignment {
protected:
    void SetUp() override
    {
        RealAlignment::SetUp();
        if (HasFatalFailure())
            return;
        VEXLOR_SHARED_OR_SKIP(fixed_path, "meshes/ply/stanford_bun000.ply");
        VEXLOR_SHARED_OR_SKIP(moving_path, "meshes/ply/stanford_bun045.ply");
        fixed = shared_mesh("stanford_bun000.ply");
        moving = shared_mesh("stanford_bun045.ply");
        ASSERT_TRUE(fixed && moving);
    }
    const TriMesh *fixed = nullptr, *moving = nullptr;
};

// How far apart two poses put the same vertex, at most (every 7th vertex).
float farthest_apart(const TriMesh &m, const Xform &a, const Xform &b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < m.vertices.size(); i += 7)
        worst = std::max(worst, distance(a * m.vertices[i], b * m.vertices[i]));
    return worst;
}

} // namespace

TEST_F(RealAlignment, SelfAlignmentRecoversKnownMotions)
{
    struct Case {
        const char *name;
        const char *file;
        double degrees;
        Vec3 axis;
        Vec3 shift; // in bounding-box diagonals
    } cases[] = {
        {"t/self parasaurolophus", "opencv_parasaurolophus_6700.ply", 25.0, Vec3(1, -2, 1),
         Vec3(0.1f, 0, 0)},
        {"t/self bun000", "stanford_bun000.ply", 20.0, Vec3(2, 1, -1), Vec3(0, -0.08f, 0.05f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << ", " << c.degrees << " degrees");
        VEXLOR_SHARED_OR_SKIP(path, std::string("meshes/ply/") + c.file);
        const TriMesh *mesh = shared_mesh(c.file);
        ASSERT_NE(mesh, nullptr);
        const float diag = box_diagonal(mesh);
        Experiment exp;
        exp.view1->mesh = new TriMesh(*mesh);
        exp.view2->mesh = new TriMesh(*mesh);
        exp.view2->xf = motion_about(box_center(mesh), c.degrees, c.axis, diag * c.shift);
        g_icp_seed = 1u;
        ASSERT_TRUE(exp.align(0, false, false));
        // The same scan: the recovered pose undoes the motion.
        EXPECT_LT(angle_degrees(exp.view2->xf), 1e-3);
        for (int k = 12; k < 15; k++)
            EXPECT_LT(std::fabs(exp.view2->xf[k]), 1e-5 * diag);
        EXPECT_LT(exp.icp_error, 1e-6f * diag);
        EXPECT_TRUE(matches_golden(c.name, exp, false));
    }
}

TEST_F(RangeScans, FortyFiveDegreesApartAgreeAcrossStarts)
{
    const Vec3 center = box_center(fixed);
    const float diag = box_diagonal(fixed);
    // About the scanner's vertical axis, with perturbations.
    struct Start {
        double degrees;
        Vec3 axis, shift;
    } starts[] = {
        {45.0, Vec3(0, 1, 0), Vec3(0, 0, 0)},
        {45.0, Vec3(0, 1, 0.1f), Vec3(-0.02f, 0, 0.01f)},
    };
    std::vector<Xform> results;
    for (const Start &s : starts) {
        const std::string name = "t/scans#" + std::to_string(results.size() + 1);
        SCOPED_TRACE(testing::Message() << s.degrees << " degrees");
        Experiment exp;
        exp.view1->mesh = new TriMesh(*fixed);
        exp.view2->mesh = new TriMesh(*moving);
        exp.view2->xf = motion_about(center, s.degrees, s.axis, diag * s.shift);
        g_icp_seed = 7u;
        ASSERT_TRUE(exp.align(0, false, false));
        EXPECT_LT(exp.icp_error, 2e-4f);
        EXPECT_TRUE(matches_golden(name, exp, false));
        results.push_back(exp.view2->xf);
    }
    // Every moving vertex lands within a small fraction of an edge of where
    // the first start put it.
    const float tolerance = 0.2f * mean_edge_length(moving);
    for (size_t r = 1; r < results.size(); r++)
        EXPECT_LT(farthest_apart(*moving, results[0], results[r]), tolerance);
}

// Range scans store a missing sample as NaN, often at vertex 0.  With a NaN
// x at vertex 0 of each scan, and the normals made around it as a reader
// leaves them, the scans land where they land without it; a scan's overlap
// grid with vertex 0 missing is the grid of the scan without that vertex.
TEST_F(RangeScans, NaNAtVertexZeroOfEachScanLandsAsWithout)
{
    for (const TriMesh *scan : {fixed, moving}) {
        std::vector<Vec3> missing = scan->vertices;
        missing[0] = Vec3(NAN, NAN, NAN);
        const std::vector<Vec3> without(scan->vertices.begin() + 1, scan->vertices.end());
        const OccupancyGrid got(missing), want(without);
        EXPECT_EQ(std::memcmp(got.box, want.box, sizeof got.box), 0);
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(std::memcmp(got.cells, want.cells, sizeof got.cells), 0);
    }

    Xform pose[2];
    for (int nan = 0; nan < 2; nan++) {
        SCOPED_TRACE(nan ? "NaN at vertex 0" : "as read");
        Experiment exp;
        exp.view1->mesh = new TriMesh(*fixed);
        exp.view2->mesh = new TriMesh(*moving);
        for (MeshView *v : {exp.view1, exp.view2})
            if (nan) {
                v->mesh->vertices[0][0] = NAN;
                v->mesh->normals.clear();
                v->mesh->bounding_box.valid = false;
            }
        exp.view2->xf = motion_about(box_center(fixed), 45.0, Vec3(0, 1, 0), Vec3(0, 0, 0));
        g_icp_seed = 7u;
        ASSERT_TRUE(exp.align(0, false, false));
        EXPECT_LT(exp.icp_error, 2e-4f);
        pose[nan] = exp.view2->xf;
    }
    EXPECT_LT(angle_degrees(inverse(pose[0]) * pose[1]), 0.02);
    EXPECT_LT(farthest_apart(*moving, pose[0], pose[1]), 0.2f * mean_edge_length(moving));
}

TEST_F(RealAlignment, ColouredSceneCutInOverlappingParts)
{
    VEXLOR_SHARED_OR_SKIP(path, "meshes/ply/open3d_frag_115.ply");
    const TriMesh *scene = shared_mesh("open3d_frag_115.ply");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->colors.size(), scene->vertices.size());
    const float lo = scene->bounding_box.min[0], w = scene->bounding_box.size()[0];
    const float diag = box_diagonal(scene);
    struct Case {
        bool colour;
        double degrees;
        Vec3 axis, shift;
        uint32_t seed;
    } cases[] = {
        // Planar walls leave weakly constrained slides, so the starts are
        // near; farther ones can stall depending on the random samples.
        {false, 1.0, Vec3(1, 1, 0), Vec3(0.002f, 0, 0), 2u},
        {true, 1.5, Vec3(0, 1, 1), Vec3(0, 0.002f, 0.001f), 2u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.colour ? "colour ICP " : "ICP ") << c.degrees);
        Experiment exp;
        // Two parts, each overlapping the other by about half of itself.
        exp.view1->mesh = slab(*scene, lo, lo + 0.67f * w);
        exp.view2->mesh = slab(*scene, lo + 0.33f * w, lo + w);
        exp.view2->xf = motion_about(box_center(scene), c.degrees, c.axis, diag * c.shift);
        // As the workbench does before a colour run; the ridge marks stay
        // empty, so the geometric pass samples every vertex.
        for (MeshView *v : {exp.view1, exp.view2}) {
            v->mesh->need_neighbors();
            compute_significant_colors(*v);
        }
        g_icp_seed = c.seed;
        ASSERT_TRUE(c.colour ? exp.align_color(0, false, false) : exp.align(0, false, false));
        EXPECT_LT(angle_degrees(exp.view2->xf), 0.01);
        for (int k = 12; k < 15; k++)
            EXPECT_LT(std::fabs(exp.view2->xf[k]), 1e-4 * diag);
        EXPECT_LT(c.colour ? exp.color_icp_error : exp.icp_error, 1e-5f * diag);
        EXPECT_TRUE(matches_golden(c.colour ? "t/scene color" : "t/scene icp", exp, c.colour));
    }
}

// The benchmark runs every case of the table on each run; here a few quick
// ones stand for them (VEXLOR_GOLDEN_ALL=1 runs them all).
TEST_F(RealAlignment, BenchmarkCasesGiveTheirRecordedAnswers)
{
    VEXLOR_SHARED_OR_SKIP(meshes, "meshes/ply");
    const std::string data = data_folder();
    const bool all = getenv("VEXLOR_GOLDEN_ALL") != nullptr;
    const std::vector<std::string> quick = {"a/parasaurolophus#1", "b/bun045#3", "c/frag115#1 icp",
                                            "c/frag115#1 color"};
    align_test::BenchCases set;
    align_test::add_bench_cases(set, data, [&](const std::string &name) {
        return all || std::find(quick.begin(), quick.end(), name) != quick.end();
    });
    ASSERT_EQ(set.cases.size(), all ? 25u : quick.size()) << "a benchmark mesh is missing";
    for (align_test::BenchCase &c : set.cases) {
        align_test::run_bench_case(c);
        EXPECT_TRUE(c.ok) << c.name;
        const std::string diff = align_test::check_golden(c.name, c.result, c.error, c.iterations);
        EXPECT_EQ(diff, "") << c.name << " differs from its recorded answer" << kHistoryNote;
    }
}
