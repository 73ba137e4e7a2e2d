#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "align/experiment.h"
#include "align_fixtures.h"
#include "support/test_support.h"

using align_test::bumpy_patch;
using align_test::max_difference;
using align_test::rigid;

namespace {

// Runs each test in a fresh working directory, where the run leaves its
// final pose, with the mesh library's progress messages swallowed.
class AlignRun : public testing::Test {
protected:
    void SetUp() override
    {
        // The old directory must be saved before chdir(), as TearDown() returns to it.
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        dir_ = vexlor_test::temp_dir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // Runs then do not depend on which tests ran before.
        g_icp_seed = 31234567u;
    }
    void TearDown() override { EXPECT_EQ(chdir(old_cwd_), 0); }

    // Both views over the same patch, view 2 posed by motion.
    void twin_patches(const Xform &motion, bool colored = false, int n = 41)
    {
        // The meshes are built by identical calls and so match vertex for vertex. The old pointers
        // are overwritten, so a test that calls this again clears the views first.
        exp_.view1->mesh = bumpy_patch(n, 6.0f, colored);
        exp_.view2->mesh = bumpy_patch(n, 6.0f, colored);
        exp_.view2->xf = motion;
    }

    std::string dump_path() const { return dir_ + "/prueba.xf"; }

    char old_cwd_[4096];
    std::string dir_;
    // Declared before exp_ and so destroyed after it: messages stay swallowed while the experiment
    // is torn down.
    align_test::QuietMesh quiet_;
    Experiment exp_;
};

// Every match of pattern in text.
int count(const std::string &text, const std::string &pattern)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        n++;
    return n;
}

} // namespace

TEST_F(AlignRun, RecoversKnownRigidMotions)
{
    struct Case {
        double degrees;
        Vec3 axis, shift;
    } cases[] = {
        {5.0, Vec3(1, 1, 0), Vec3(0.2f, -0.1f, 0.05f)},
        {15.0, Vec3(0.3f, 1, 0.5f), Vec3(-0.3f, 0.2f, 0.1f)},
        {25.0, Vec3(-0.4f, 0.2f, 1), Vec3(0.4f, 0.3f, -0.2f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees");
        exp_.view1->clear();
        exp_.view2->clear();
        twin_patches(rigid(c.degrees, c.axis, c.shift));
        ASSERT_TRUE(exp_.align(0, false, false));
        // The same geometry: the aligned pose is the identity.
        EXPECT_LT(max_difference(exp_.view2->xf, Xform()), 2e-3);
        EXPECT_LT(exp_.icp_error, 1e-3f);
        // The attempts stop at an exact fit, before best_error takes it.
        EXPECT_EQ(exp_.best_error, exp_.icp_error == 0.0f ? 999999.0f : exp_.icp_error);
        // Expected on every pass of the loop, although the test never resets the log: a new run
        // starts it again at index 0.
        ASSERT_EQ(exp_.log.icp_run_starts, std::vector<unsigned>{0});
        EXPECT_EQ(exp_.log.icp_errors.back(), exp_.icp_error);
        // The mode tells which alignment ran last: 1 after align(), 2 after align_color(), and
        // still 0 when neither got past its input checks.
        EXPECT_EQ(exp_.mode, 1);
        // The iterations shrank the starting half-diagonal.
        EXPECT_LT(exp_.match_distance, 0.1f);
        Xform dumped;
        // The pose file must hold the final pose; the tolerance leaves room for rounding on the
        // way through the file.
        ASSERT_TRUE(dumped.read(dump_path()));
        EXPECT_LT(max_difference(dumped, exp_.view2->xf), 1e-5);
    }
}

TEST_F(AlignRun, VerbosityOnePrintsTheRunSummary)
{
    twin_patches(rigid(8.0, Vec3(0, 1, 1), Vec3(0.1f, 0, 0)));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(exp_.align(1, false, false));
    std::string err = testing::internal::GetCapturedStderr();
    const std::regex summary("Time for initial iterations: [0-9]+\\.[0-9]{2} msec\\.\n\n"
                             "Did ([0-9]+) iterations\n[0-9]+\\.[0-9]{6}\n"
                             "Time for main iterations: [0-9]+\\.[0-9]{2} msec\\.\n\n"
                             "Time for this iteration: [0-9]+\\.[0-9]{2} msec\\.\n\n");
    std::smatch m;
    // Only the too-few warnings may come in between.
    std::string rest = std::regex_replace(err, std::regex("Too few point pairs[12]\\.\n"), "");
    ASSERT_TRUE(std::regex_match(rest, m, summary)) << err;
    EXPECT_GE(std::stoi(m[1]), 7); // 8 of the last 10 must stall
}

TEST_F(AlignRun, VerbosityTwoFollowsTheSchedule)
{
    twin_patches(rigid(10.0, Vec3(1, 0, 1), Vec3(0, 0.1f, 0)));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(exp_.align(2, false, false));
    std::string err = testing::internal::GetCapturedStderr();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("Did ([0-9]+) iterations\n")));
    const int last = std::stoi(m[1]);
    // Index i re-runs the opening when i % 30 == 9; otherwise one
    // point-to-plane iteration, which updates the distributions (after
    // recomputing the overlaps) when i % 10 == 9.
    int reruns = 0, updates = 1, pt2pl = 1;
    for (int i = 0; i <= last && i < exp_.max_iterations; i++) {
        if (i % 30 == 9) {
            reruns++;
        } else {
            pt2pl++;
            updates += i % 10 == 9;
        }
    }
    EXPECT_EQ(count(err, "Updated CDFs in "), updates);
    // The opening overlap is computed once, then once per rerun and update.
    EXPECT_EQ(count(err, "Computed overlaps in "), 1 + reruns + updates - 1);
    // Point-to-plane lines: each rated iteration and the final one.
    EXPECT_EQ(count(err, "Time for this iteration: "), pt2pl - 1 + 1);
    EXPECT_EQ(count(err, "Using incr = "), last + (last < exp_.max_iterations ? 1 : 0) + 1);
    EXPECT_EQ(count(err, "RMS point-to-point error = ") + count(err, "Too few point pairs1.\n"),
              7 * (1 + reruns));
    EXPECT_NE(err.find("Last iteration...\nUsing incr = "), std::string::npos);
}

TEST_F(AlignRun, ScalingAddsASecondPhase)
{
    twin_patches(rigid(6.0, Vec3(1, 2, 0), Vec3(0, 0, 0.1f)));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(exp_.align(1, true, false));
    std::string err = testing::internal::GetCapturedStderr();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("Did ([0-9]+) iterations\n")));
    // Two convergences of 8 rated iterations each; index 9 is a rerun.
    EXPECT_GE(std::stoi(m[1]), 16);
    // The bound is wider than for the rigid runs, but being near the identity still means that the
    // scale came back close to 1.
    EXPECT_LT(max_difference(exp_.view2->xf, Xform()), 5e-3);
}

TEST_F(AlignRun, RidgeMarksAreClearedByTheGeometricRunOnly)
{
    twin_patches(rigid(5.0, Vec3(0, 0, 1), Vec3(0.1f, 0, 0)), true);
    const size_t nv = exp_.view1->mesh->vertices.size();
    for (MeshView *v : {exp_.view1, exp_.view2}) {
        v->mesh->need_neighbors();
        compute_significant_colors(*v);
        v->ridges.marks.assign(nv, true);
    }
    ASSERT_TRUE(exp_.align_color(0, false, false));
    EXPECT_EQ(exp_.mode, 2);
    EXPECT_EQ(exp_.view1->ridges.marks.size(), nv);
    EXPECT_EQ(exp_.view2->ridges.marks.size(), nv);
    EXPECT_EQ(exp_.view1->color.color_diffs.size(), nv);
    EXPECT_LT(max_difference(exp_.view2->xf, Xform()), 2e-3);
    EXPECT_EQ(exp_.log.color_icp_errors.back(), exp_.color_icp_error);
    EXPECT_TRUE(exp_.log.icp_errors.empty());

    const size_t colour_log = exp_.log.color_icp_errors.size();
    exp_.view2->xf = rigid(5.0, Vec3(0, 0, 1), Vec3(0.1f, 0, 0));
    ASSERT_TRUE(exp_.align(0, false, false));
    EXPECT_TRUE(exp_.view1->ridges.marks.empty());
    EXPECT_TRUE(exp_.view2->ridges.marks.empty());
    EXPECT_EQ(exp_.log.color_icp_errors.size(), colour_log); // the other log stays
    EXPECT_FALSE(exp_.log.icp_errors.empty());
}

TEST_F(AlignRun, MissingInputChangesNothing)
{
    // No moving mesh.
    exp_.view1->mesh = bumpy_patch(5, 1.0f);
    // Values unlike those a run would set, since the calls below pass verbosity 1; finding them
    // unchanged shows that the input was refused before any setting was touched.
    exp_.verbosity = 3;
    exp_.match_distance = 7.0f;
    EXPECT_FALSE(exp_.align(1, true, true));
    EXPECT_FALSE(exp_.align_color(1, true, true));
    EXPECT_EQ(exp_.mode, 0);
    EXPECT_EQ(exp_.verbosity, 3);
    EXPECT_EQ(exp_.match_distance, 7.0f);
    EXPECT_EQ(exp_.view1->kd, nullptr);
    // A moving mesh without vertices, then one without colours.
    exp_.view2->mesh = new TriMesh;
    EXPECT_FALSE(exp_.align(1, false, false));
    // Freed by hand, because overwriting the plain pointer would lose the mesh.
    delete exp_.view2->mesh;
    // Now view 2 has colours and view 1 does not; a single uncoloured view is enough to refuse the
    // colour run.
    exp_.view2->mesh = bumpy_patch(5, 1.0f, true);
    exp_.view1->ridges.marks.assign(25, true);
    EXPECT_FALSE(exp_.align_color(1, false, false));
    EXPECT_EQ(exp_.mode, 0);
    EXPECT_TRUE(exp_.log.color_icp_run_starts.empty());
    EXPECT_EQ(exp_.view1->ridges.marks.size(), 25u);
    EXPECT_FALSE(vexlor_test::read_file(dump_path()).size());
}

// A vertex with a NaN coordinate (a missing sample), vertex 0 or another,
// in either mesh or both, leaves the alignment where it lands without it:
// the vertex stays in the arrays and the sampling, so the pose need not be
// bit for bit the same, but it is within a small fraction of a degree.
TEST_F(AlignRun, NaNVertexLeavesTheAlignmentAsWithoutIt)
{
    struct Case {
        const char *name;
        int mesh; // 1, 2, or 0 for both
        int vertex;
        int axis; // the NaN coordinate, or -1 for all three
    } cases[] = {
        {"no NaN", 0, -1, 0},
        {"x at vertex 0 of both", 0, 0, 0},
        {"all three at vertex 0 of both", 0, 0, -1},
        {"y at vertex 0 of mesh 1", 1, 0, 1},
        {"z at vertex 0 of mesh 2", 2, 0, 2},
        {"x inside both", 0, 150, 0},
    };
    const std::unique_ptr<TriMesh> patch(bumpy_patch(25, 6.0f));
    const Xform start = rigid(6.0, Vec3(1, 2, 0.5f), Vec3(0.1f, -0.05f, 0.02f));
    Xform clean;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Experiment exp;
        // Two parts of one surface, each overlapping the other by half.
        exp.view1->mesh = align_test::slab(*patch, -3.0f, 1.0f);
        exp.view2->mesh = align_test::slab(*patch, -1.0f, 3.0f);
        exp.view2->xf = start;
        for (MeshView *v : {exp.view1, exp.view2}) {
            const bool hit = c.vertex >= 0 && c.mesh != (v == exp.view1 ? 2 : 1);
            for (int a = 0; hit && a < 3; a++)
                if (c.axis < 0 || a == c.axis)
                    v->mesh->vertices[size_t(c.vertex)][a] = NAN;
            // As a reader leaves it: the normals are made with the NaN there.
            if (hit)
                v->mesh->normals.clear();
        }
        g_icp_seed = 31234567u;
        const bool ok = exp.align(0, false, false);
        if (c.vertex < 0) {
            ASSERT_TRUE(ok);
            clean = exp.view2->xf;
        }
        EXPECT_TRUE(ok);
        EXPECT_LT(align_test::angle_degrees(inverse(clean) * exp.view2->xf), 1e-3);
        EXPECT_LT(max_difference(exp.view2->xf, clean), 1e-4);
    }
}

TEST_F(AlignRun, DegenerateInputFailsCleanlyOrStaysFinite)
{
    // Where the meshes still overlap, the run succeeds and finds the
    // identity (both views hold the same patch); without overlap it fails.
    enum Outcome { fails, either, aligns };
    struct Case {
        const char *name;
        int kind;
        Outcome outcome;
    } cases[] = {
        {"all vertices coincide", 0, fails},
        {"meshes far apart", 1, fails},
        {"no significant colour and every vertex unmarked", 2, fails},
        {"point clouds", 3, aligns},
        {"NaN coordinates, vertex 0 among them", 4, aligns},
        {"one vertex each", 5, fails},
        {"three vertices on a line", 6, either},
        {"NaN colours", 7, aligns},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Experiment exp;
        exp.view1->mesh = bumpy_patch(15, 3.0f, true);
        exp.view2->mesh = bumpy_patch(15, 3.0f, true);
        const Xform start = rigid(4.0, Vec3(1, 0, 0), Vec3(0.05f, 0, 0));
        exp.view2->xf = start;
        bool colour = false;
        switch (c.kind) {
        case 0:
            for (MeshView *v : {exp.view1, exp.view2})
                for (Vec3 &p : v->mesh->vertices)
                    p = Vec3(1, 2, 3);
            break;
        case 1:
            exp.view2->xf = Xform::translation(100, 0, 0) * start;
            break;
        case 2:
            colour = true;
            for (MeshView *v : {exp.view1, exp.view2}) {
                v->color.significant.assign(225, 0);
                v->ridges.marks.assign(225, false);
            }
            break;
        case 3:
            for (MeshView *v : {exp.view1, exp.view2})
                v->mesh->faces.clear();
            break;
        case 4:
            for (int i = 0; i < 225; i += 17)
                exp.view2->mesh->vertices[i] = Vec3(NAN, NAN, NAN);
            exp.view1->mesh->normals[3] = Vec3(NAN, NAN, NAN);
            break;
        case 5:
        case 6:
            for (MeshView *v : {exp.view1, exp.view2}) {
                TriMesh *m = v->mesh;
                const size_t keep = c.kind == 5 ? 1 : 3;
                m->faces.clear();
                m->vertices.resize(keep);
                m->normals.resize(keep);
                m->colors.resize(keep);
                for (size_t i = 0; i < keep; i++)
                    m->vertices[i] = Vec3(float(i), 0.0f, 0.0f);
            }
            break;
        case 7:
            colour = true;
            for (MeshView *v : {exp.view1, exp.view2}) {
                for (size_t i = 0; i < 225; i += 3)
                    v->mesh->colors[i] = Color(NAN, 0.5f, NAN);
                v->mesh->need_neighbors();
                compute_significant_colors(*v);
            }
            break;
        }
        const Xform before = exp.view2->xf;
        bool ok = colour ? exp.align_color(0, false, false) : exp.align(0, false, false);
        if (c.outcome == fails) {
            EXPECT_FALSE(ok);
        }
        if (c.outcome == aligns) {
            EXPECT_TRUE(ok);
            EXPECT_LT(max_difference(exp.view2->xf, Xform()), 1e-4);
        }
        if (!ok) {
            EXPECT_EQ(max_difference(exp.view2->xf, before), 0.0);
        }
        for (int i = 0; i < 16; i++)
            EXPECT_TRUE(std::isfinite(exp.view2->xf[i]));
    }
}
