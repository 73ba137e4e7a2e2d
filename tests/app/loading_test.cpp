// Loading meshes against the records and the panel: the feature-size
// estimate, the controls each load enables, the dialogs and notices, a
// failed reload, and the small panel callbacks.
#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "app/alignment_buttons.h"
#include "app/drawing.h"
#include "app/loading.h"
#include "app/navigation.h"
#include "app/slider.h"
#include "io_support.h"
#include "support/memory_limit.h"
#include "workbench_fixture.h"

namespace {

using align_test::max_difference;
using vexlor_test::read_file;
using vexlor_test::WorkbenchTest;
using vexlor_test::write_file;
using vexlor_test::write_patch;

// The whole of standard output is compared with this text, so a notice printed twice, or any other
// line beside it, fails a test.
const char kNotice[] = "Imposible cargar la malla seleccionada\n";
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Exact equality, meant for poses that are copied or computed again by the same function from the
// same input. Poses that went through a text file are compared with a tolerance instead.
bool same(const Xform &a, const Xform &b) { return max_difference(a, b) == 0.0; }

// [feature size]

// A row of nv points 1000 units long (bounding radius 500, so the cap is
// 25) with the given principal curvatures; none when nv is 0.
std::unique_ptr<MeshView> curvature_view(int nv, float (*curv1)(int), float (*curv2)(int))
{
    auto view = std::make_unique<MeshView>();
    view->mesh = new TriMesh;
    // At least two points are made even when nv is 0, so the divisor is never 0 and the row keeps
    // its length. With nv 0 the curvature loop below does not run, which is why null functions may
    // be passed.
    for (int i = 0; i < std::max(nv, 2); i++)
        view->mesh->vertices.push_back(
            Vec3(1000.0f * float(i) / float(std::max(nv, 2) - 1), 0.0f, 0.0f));
    for (int i = 0; i < nv; i++) {
        view->mesh->principal_curv1.push_back(curv1(i));
        view->mesh->principal_curv2.push_back(curv2(i));
    }
    return view;
}

// The estimate as documented: min(nv, 500) draws of the generator, each
// adding the two magnitudes at index state % nv, then the element at a tenth
// of the list in ascending order with NaNs last (here by a full sort).
float documented_estimate(const TriMesh &m, uint32_t &seed, float cap)
{
    // The count comes from the curvature list, not the vertices. In the case without curvatures
    // the mesh has two vertices but nv is 0, so nothing is drawn and the remainder by nv is never
    // taken.
    size_t nv = m.principal_curv1.size();
    std::vector<float> numbers;
    size_t nans = 0;
    for (size_t i = 0; i < std::min<size_t>(nv, 500); i++) {
        // The state is a 32-bit unsigned number that wraps on overflow, which is well defined. It
        // is updated through the reference, so the caller can compare the final state with the
        // generator's own.
        seed = seed * 1664525u + 1013904223u;
        for (float c : {m.principal_curv1[seed % nv], m.principal_curv2[seed % nv]}) {
            if (std::isnan(c))
                nans++;
            else
                numbers.push_back(std::fabs(c));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // NaNs count towards the length although they are not in the list, which puts them after every
    // number. With 300 draws there are 600 values and k is 60, however many of them are NaN; with
    // 7 draws there are 14 values and k is 1.
    size_t k = size_t(float(numbers.size() + nans) * 0.1f);
    // The size test must come first because it guards the index. For 50 draws of NaN only, k is 10
    // and the list is empty, so the cap is returned; with no draws at all k is 0 and the list is
    // empty, with the same result.
    if (k >= numbers.size() || numbers[k] == 0.0f)
        return cap;
    return std::min(0.01f / numbers[k], cap);
}

TEST(FeatureSize, TenthPercentileOfSampledCurvaturesCappedAtAFifthOfTheRadius)
{
    struct Case {
        const char *name;
        int nv;
        float (*curv1)(int);
        float (*curv2)(int);
        bool capped;
    };
    // In the zero case 100 draws give 200 values of which half are 0, so element 20 is 0 and the
    // cap applies. The uncapped cases have a tenth percentile well above 0.0004, the value at
    // which 0.01 divided by it reaches 25.
    const Case cases[] = {
        {"fewer_than_500_values_repeat", 7, [](int i) { return 0.1f * float(i + 1); },
         [](int i) { return -0.05f * float(i + 1); }, false},
        {"500_of_many", 2000, [](int i) { return 0.001f * float(i + 1); },
         [](int i) { return -0.002f * float(i); }, false},
        {"zero_tenth_percentile", 100, [](int) { return 0.3f; }, [](int) { return 0.0f; }, true},
        {"some_nan", 300, [](int i) { return i % 5 == 0 ? kNaN : 0.2f + 0.001f * float(i); },
         [](int) { return -0.5f; }, false},
        {"all_nan", 50, [](int) { return kNaN; }, [](int) { return kNaN; }, true},
        {"no_curvatures", 0, nullptr, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MeshView> view = curvature_view(c.nv, c.curv1, c.curv2);
        g_sample_seed = 12345u + uint32_t(c.nv);
        // Copied before the call, because the estimate advances the global state. The reference
        // then starts from the same state and draws the same indices.
        uint32_t seed = g_sample_seed;
        estimate_feature_size(*view);
        // The product is taken in double and rounded to float once, since the results are compared
        // exactly further down. The sphere is read only after the estimate has run, as
        // curvature_view does not compute it.
        const float cap = float(double(view->mesh->bounding_sphere.radius) * double(0.05f));
        EXPECT_NEAR(cap, 25.0f, 1e-3f);
        float expected = documented_estimate(*view->mesh, seed, cap);
        EXPECT_EQ(g_sample_seed, seed) << "generator drawn a wrong number of times";
        EXPECT_EQ(view->feature_size, expected);
        // Checks the case itself: a value that reached the cap by accident, or missed it, would
        // otherwise still agree with the reference.
        EXPECT_EQ(view->feature_size == cap, c.capped);
    }
}

// [dialogs]

TEST(Dialogs, OfferTheirFileTypesAndKeepThePathOnCancel)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    vexlor_test::DialogScript dialog;
    struct Case {
        const char *name;
        bool (*choose)(std::string &);
        std::string filters;
    };
    for (const Case &c : {Case{"mesh", choose_mesh_file,
                               "--file-filter=Archivos PLY (*.ply) | *.ply *.PLY\n"
                               "--file-filter=Archivos WRML (*.wrl) | *.wrl *.WRL\n"
                               "--file-filter=Archivos OBJ (*.obj) | *.obj *.OBJ\n"},
                          Case{"experiment", choose_experiment_file,
                               "--file-filter=Archivos zlb (*.zlb) | *.zlb *.ZLB\n"}}) {
        SCOPED_TRACE(c.name);
        std::string path = "before";
        dialog.cancel();
        EXPECT_FALSE(c.choose(path));
        EXPECT_EQ(path, "before");
        // The number of dialogs shown so far serves as the index of the latest one, so each turn
        // of the loop looks at the dialog it has just cancelled.
        const std::string args = dialog.args(dialog.shown());
        EXPECT_EQ(args.find("--save"), std::string::npos);
        // Guards the subtraction below: with fewer characters than the filters the unsigned
        // difference would wrap round and substr would throw.
        ASSERT_GE(args.size(), c.filters.size());
        EXPECT_EQ(args.substr(args.size() - c.filters.size()), c.filters);
        // The space in the name checks that the path comes back whole and is not cut at the first
        // word.
        dialog.choose("/data/chosen file");
        EXPECT_TRUE(c.choose(path));
        EXPECT_EQ(path, "/data/chosen file");
    }
}

// [loading]

class LoadingTest : public WorkbenchTest {
protected:
    // Runs fn; what it printed on standard output.
    template <class F>
    std::string printed(F fn)
    {
        // GoogleTest allows one capture of standard output at a time, so calls of this helper must
        // not be nested. Standard error is not included.
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }

    const Xform kMesh2Pose = align_test::rigid(5.0, Vec3(1, 1, 0), Vec3(0.04f, 0.0f, 0.02f));
};

struct ColourCase {
    bool colored1, colored2;
    int view_mode;
};

// GoogleTest finds this function by the argument's type and uses it to show the parameter in its
// messages, in place of a dump of bytes.
void PrintTo(const ColourCase &c, std::ostream *os)
{
    *os << "colours " << c.colored1 << c.colored2 << ", view mode " << c.view_mode;
}

class LoadingEnables : public LoadingTest, public testing::WithParamInterface<ColourCase> {};

// One sequence of loads per case: mesh 1, mesh 2, mesh 1 again with the opposite colouring, then
// mesh 2 again. Each step relies on the state the one before it left.
TEST_P(LoadingEnables, WhatNowAppliesWithAndWithoutColours)
{
    const ColourCase &c = GetParam();
    ViewRecord &v = *app().views;
    ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, c.colored1, 16));
    ASSERT_TRUE(write_patch("b.ply", -0.3f, 1.0f, c.colored2, 16, &kMesh2Pose));
    ASSERT_TRUE(write_patch("c.ply", -1.0f, 0.3f, !c.colored1, 16));
    // Set before the loads, because loading mesh 2 decides from the view mode whether the checkbox
    // for moving it is enabled.
    app().options->view_mode = c.view_mode;

    ASSERT_TRUE(load_file(0, "a.ply"));
    EXPECT_EQ(app().mesh_count, 1);
    for (GLUI_Control *on : std::initializer_list<GLUI_Control *>{
             g_mesh2_button, g_appearance_panel1, g_shiny_checkbox1, g_tolerance_slider1,
             g_geometry_panel, g_random_button})
        EXPECT_TRUE(on->enabled) << on->name;
    for (GLUI_Control *off : std::initializer_list<GLUI_Control *>{
             g_appearance_panel2, g_superimposed_radio, g_move_mesh2_checkbox, g_icp_button,
             g_icp_color_button, g_initial_position_radio, g_reset_button})
        EXPECT_FALSE(off->enabled) << off->name;
    EXPECT_EQ(g_real_color_radio1->enabled, c.colored1);
    EXPECT_EQ(g_significant_radio1->enabled, c.colored1);
    EXPECT_EQ(view1().color.mode, c.colored1 ? 1 : 0);
    // The expected pose is computed from the sphere the load has just stored, so this checks that
    // view and sphere were updated together, in the right order.
    EXPECT_TRUE(same(v.view_xf, framing(v.scene_sphere)));
    EXPECT_TRUE(same(v.upper_view_xf, framing(v.sphere1)));
    EXPECT_GT(view1().feature_size, 0.0f);

    ASSERT_TRUE(load_file(1, "b.ply"));
    EXPECT_EQ(app().mesh_count, 2);
    for (GLUI_Control *on : std::initializer_list<GLUI_Control *>{
             g_superimposed_radio, g_separated_radio, g_appearance_panel2, g_shiny_checkbox2,
             g_tolerance_slider2, g_icp_button, g_reset_button, g_initial_position_radio})
        EXPECT_TRUE(on->enabled) << on->name;
    EXPECT_EQ(g_move_mesh2_checkbox->enabled, c.view_mode == 0);
    EXPECT_EQ(g_real_color_radio2->enabled, c.colored2);
    EXPECT_EQ(g_significant_radio2->enabled, c.colored2);
    EXPECT_EQ(view2().color.mode, c.colored2 ? 1 : 0);
    EXPECT_EQ(g_icp_color_button->enabled, c.colored1 && c.colored2);
    // With mesh 1 alone this button was on whatever the colours; once there are two meshes both
    // must have them. For colours 1 and 0 it therefore goes from on to off when b.ply is loaded.
    EXPECT_EQ(g_random_button->enabled, c.colored1 && c.colored2);
    EXPECT_FALSE(g_icp_position_radio->enabled);
    // The pose was written to a file as text and read back, so it matches only to within rounding.
    // The initial pose is compared exactly, since it must equal the pose now in use.
    EXPECT_LT(max_difference(view2().xf, kMesh2Pose), 1e-5);
    EXPECT_TRUE(same(v.initial_xf, view2().xf));
    EXPECT_TRUE(same(v.view_xf, framing(v.scene_sphere)));
    EXPECT_TRUE(same(v.lower_view_xf, framing(v.sphere2)));

    // Reloading mesh 1 with the other colouring while mesh 2 is there.
    ASSERT_TRUE(load_file(0, "c.ply"));
    EXPECT_EQ(app().mesh_count, 2);
    EXPECT_EQ(g_real_color_radio1->enabled, !c.colored1);
    EXPECT_EQ(view1().color.mode, c.colored1 ? 0 : 1);
    // c.ply has the colouring that a.ply lacked. For colours 0 and 1 the reload turns both colour
    // buttons on; for 1 and 0 they stay off, as neither mesh has colours any more.
    EXPECT_EQ(g_icp_color_button->enabled, !c.colored1 && c.colored2);
    EXPECT_EQ(g_random_button->enabled, !c.colored1 && c.colored2);
    EXPECT_TRUE(g_icp_button->enabled);

    // Colours that are not one per vertex are no colours: the next load
    // leaves both colour buttons off.
    if (!view1().mesh->colors.empty())
        view1().mesh->colors.pop_back();
    // The case with colours 0 and 1 is the telling one: c.ply and b.ply are both coloured, the
    // buttons were on, and the one missing colour is all that turns them off.
    ASSERT_TRUE(load_file(1, "b.ply"));
    EXPECT_FALSE(g_icp_color_button->enabled);
    EXPECT_FALSE(g_random_button->enabled);
}

INSTANTIATE_TEST_SUITE_P(Colours, LoadingEnables,
                         testing::Values(ColourCase{true, true, 0}, ColourCase{true, false, 0},
                                         ColourCase{false, true, 1}, ColourCase{false, false, 1}));

TEST_F(LoadingTest, MeshButtonNoticeAfterACancelOrAnUnreadableFile)
{
    vexlor_test::DialogScript dialog;
    // The header promises nine vertices and the body holds two numbers, so the file looks like a
    // mesh at first and the read then fails.
    ASSERT_TRUE(
        write_file("bad.ply", "ply\nformat ascii 1.0\nelement vertex 9\nend_header\n1 2\n"));
    ASSERT_TRUE(write_patch("good.ply", -1.0f, 1.0f, true, 12));
    struct Case {
        const char *name;
        std::string chosen; // "" cancels
        bool loads;
    };
    // The order matters, since nothing is unloaded between cases. The two that load nothing come
    // first, while the mesh is still null and the count 0; the readable file comes last.
    for (const Case &c : {Case{"cancel", "", false}, Case{"unreadable", dir + "/bad.ply", false},
                          Case{"readable", dir + "/good.ply", true}}) {
        SCOPED_TRACE(c.name);
        if (c.chosen.empty())
            dialog.cancel();
        else
            dialog.choose(c.chosen);
        EXPECT_EQ(printed([] { mesh_button(0); }), c.loads ? "" : kNotice);
        EXPECT_EQ(view1().mesh != nullptr, c.loads);
        EXPECT_EQ(app().mesh_count, c.loads ? 1 : 0);
        EXPECT_EQ(g_mesh2_button->enabled, c.loads);
    }
}

// Out of memory anywhere in loading a mesh fails that load with the button's
// notice: "Out of memory." once, the view and the panel as before, and a
// small mesh loads next.  The limits reach from inside the reader to a
// complete load.
TEST_F(LoadingTest, OutOfMemoryFailsTheLoadAndASmallMeshLoadsNext)
{
    VEXLOR_ADDRESS_LIMIT_OR_SKIP();
    const std::string large = dir + "/large.ply", small = dir + "/small.ply";
    ASSERT_TRUE(align_test::write_large_patch(large));
    ASSERT_TRUE(write_patch(small, -1.0f, 1.0f, true, 12));
    // These values are what the limited run hands back as its code. Only the first two are
    // acceptable: failed means that the large mesh was refused cleanly and the small one then
    // loaded.
    enum Outcome { loaded = 0, failed = 1, half_built = 2, small_failed = 3 };
    vexlor_test::LoadOutcomes outcomes;
    // Every limit has to start without a mesh, since a refused load is expected to leave the count
    // at 0. That holds because what a run loads stays inside that run.
    for (int megabytes : {8, 40, 100, 160, 220, 280, 1024}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        vexlor_test::DialogScript dialog;
        // Two answers are queued in order. The second is used only if the large mesh fails, so one
        // dialog shown means that it loaded and two that it did not.
        dialog.choose(large);
        dialog.choose(small);
        // The shift turns megabytes into bytes: 8 becomes 8388608.
        vexlor_test::LimitedRun run = vexlor_test::run_with_address_limit(
            size_t(megabytes) << 20, [&] {
                mesh_button(0);
                // A mesh that is present counts as loaded only if the view, the count and the
                // panel agree with it. Any mixture of old and new state is reported as half built.
                if (view1().mesh)
                    return view1().display.shown && app().mesh_count == 1 && g_mesh2_button->enabled
                               ? loaded
                               : half_built;
                if (view1().display.shown || app().mesh_count != 0 || g_mesh2_button->enabled)
                    return half_built;
                mesh_button(0);
                return view1().mesh && app().mesh_count == 1 ? failed : small_failed;
            });
        ASSERT_TRUE(run.exited()) << "status " << run.status << ", " << run.err;
        ASSERT_TRUE(run.code() == loaded || run.code() == failed) << run.code() << ", " << run.err;
        EXPECT_EQ(dialog.shown(), run.code() == loaded ? 1 : 2);
        // After a failure the notice must appear exactly once, so the small mesh that follows has
        // to load without printing anything.
        EXPECT_EQ(run.out, run.code() == loaded ? "" : kNotice);
        outcomes.count(run, run.code() == loaded, large);
    }
    outcomes.expect_every_kind();
}

class FailedReload : public LoadingTest, public testing::WithParamInterface<int> {};

// Both meshes are loaded, then one is replaced by an unreadable file. The rest runs everything
// that might reach for its mesh: drawing, centring, resetting, dragging, both alignments and
// another load.
TEST_P(FailedReload, LeavesTheViewOutAndNothingCrashes)
{
    const int failed = GetParam();
    vexlor_test::DialogScript dialog;
    ASSERT_TRUE(write_file("bad.ply", "not a mesh at all\n"));
    ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, true, 16));
    ASSERT_TRUE(write_patch("b.ply", -0.3f, 1.0f, true, 16, &kMesh2Pose));
    ASSERT_TRUE(load_file(0, "a.ply"));
    ASSERT_TRUE(load_file(1, "b.ply"));
    ViewRecord &v = *app().views;
    MeshView &lost = failed ? view2() : view1();
    MeshView &kept = failed ? view1() : view2();
    // Taken by value, because the record may change during the calls below and is compared with
    // this copy afterwards.
    const TriMesh::BoundingSphere lost_sphere = failed ? v.sphere2 : v.sphere1;
    const Xform view = v.view_xf;

    dialog.choose(dir + "/bad.ply");
    EXPECT_EQ(printed([&] { mesh_button(failed); }), kNotice);
    EXPECT_EQ(lost.mesh, nullptr);
    // The count stays at 2 and the controls stay on although one mesh pointer is null. Code that
    // runs from here on cannot conclude from the count that both meshes are there.
    EXPECT_EQ(app().mesh_count, 2);
    EXPECT_TRUE((failed ? g_appearance_panel2 : g_appearance_panel1)->enabled);
    EXPECT_TRUE(g_icp_button->enabled);
    EXPECT_TRUE(g_icp_color_button->enabled);
    EXPECT_TRUE(same(v.view_xf, view));

    display();
    for (int mode : {0, 1}) {
        app().options->view_mode = mode;
        center_views(0);
        display();
    }
    const TriMesh::BoundingSphere &now = failed ? v.sphere2 : v.sphere1;
    EXPECT_EQ(distance(now.center, lost_sphere.center), 0.0f);
    EXPECT_EQ(now.radius, lost_sphere.radius);
    // The scene is the mesh that is left.
    const TriMesh::BoundingSphere &own = kept.mesh->bounding_sphere;
    EXPECT_LT(distance(v.scene_sphere.center, kept.xf * own.center), 1e-5f);
    EXPECT_NEAR(v.scene_sphere.radius, own.radius, 1e-5f);

    reset_positions();
    app().options->view_mode = 0;
    app().options->move_mesh2 = 1;
    const Xform pose2 = view2().xf, initial = v.initial_xf;
    mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 300, 200);
    motion(340, 230);
    mouse(GLUT_RIGHT_BUTTON, GLUT_UP, 340, 230);
    // Checked only when mesh 2 is the lost one: the drag must then leave its pose alone. When mesh
    // 1 is lost, mesh 2 is still there to be dragged and its pose may change.
    if (failed) {
        EXPECT_TRUE(same(view2().xf, pose2));
        EXPECT_TRUE(same(v.initial_xf, initial));
    }

    testing::internal::CaptureStderr();
    icp_button(1);
    icp_button(2);
    // Both kinds of alignment report their failure on standard error, one line each, and neither
    // result position becomes available.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ICP failed\nICP failed\n");
    EXPECT_FALSE(g_icp_position_radio->enabled);
    EXPECT_FALSE(g_color_icp_position_radio->enabled);
    display();

    // Loading the other mesh again: a view without a mesh has no colours
    // (mesh 1's load only looks when mesh 2 is there).
    ASSERT_TRUE(load_file(1 - failed, failed ? "a.ply" : "b.ply"));
    // With mesh 2 lost, loading a.ply does not compare colours and the buttons are on. With mesh 1
    // lost, loading b.ply finds no colours in the other view and turns them off.
    EXPECT_EQ(g_icp_color_button->enabled, failed == 1);
    EXPECT_EQ(g_random_button->enabled, failed == 1);
    EXPECT_EQ(app().mesh_count, 2);
}

INSTANTIATE_TEST_SUITE_P(Mesh, FailedReload, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &i) {
                             // The names take the place of the default indices, so parameter 0 is
                             // listed as mesh1.
                             return std::string(i.param ? "mesh2" : "mesh1");
                         });

TEST_F(LoadingTest, RealScansWithAndWithoutColours)
{
    VEXLOR_SHARED_OR_SKIP(colored, "meshes/ply/open3d_frag_115.ply");
    VEXLOR_SHARED_OR_SKIP(plain, "meshes/ply/stanford_bun000.ply");
    ASSERT_TRUE(load_file(0, colored));
    ASSERT_TRUE(load_file(1, plain));
    for (MeshView *view : {&view1(), &view2()}) {
        SCOPED_TRACE(view->path);
        float cap = float(double(view->mesh->bounding_sphere.radius) * double(0.05f));
        EXPECT_GT(view->feature_size, 0.0f);
        // Real scans have no hand-made expected value, so only the range is checked: above zero
        // and at most a twentieth of the radius, the cap itself included.
        EXPECT_LE(view->feature_size, cap);
    }
    EXPECT_TRUE(g_real_color_radio1->enabled);
    EXPECT_EQ(view1().color.mode, 1);
    EXPECT_FALSE(g_real_color_radio2->enabled);
    EXPECT_FALSE(g_significant_radio2->enabled);
    EXPECT_EQ(view2().color.mode, 0);
    EXPECT_FALSE(g_icp_color_button->enabled);
    EXPECT_FALSE(g_random_button->enabled);
}

// [small callbacks]

TEST_F(LoadingTest, LightViewModeAndPositionCallbacks)
{
    // The sequence off, on, off covers both changes. The flag is set by hand first because the
    // callback takes the new state from the record, not from its argument, which is the mesh
    // index.
    for (int id : {0, 1})
        for (int lit : {0, 1, 0}) {
            SCOPED_TRACE(testing::Message() << "mesh " << id + 1 << " lit " << lit);
            (id ? view2() : view1()).display.lit = lit;
            light_toggled(id);
            EXPECT_EQ((id ? g_shiny_checkbox2 : g_shiny_checkbox1)->enabled, lit != 0);
        }

    for (int mode : {1, 0}) {
        app().options->move_mesh2 = 1;
        app().options->view_mode = mode;
        view_mode_changed(0);
        EXPECT_EQ(g_move_mesh2_checkbox->enabled, mode == 0);
        // The option keeps its value while its checkbox is disabled in the split view, so it
        // applies again on return to the superimposed one.
        EXPECT_EQ(app().options->move_mesh2, 1);
    }

    ViewRecord &v = *app().views;
    // Each pose moves along a different axis, so taking the wrong one cannot pass unnoticed.
    v.initial_xf = Xform::translation(1.0, 0.0, 0.0);
    v.icp_xf = Xform::translation(0.0, 2.0, 0.0);
    v.color_icp_xf = Xform::translation(0.0, 0.0, 3.0);
    for (int position : {2, 0, 1}) {
        app().position = position;
        position_changed(0);
        // The order of this array is the meaning of the position number: 0 is the initial pose, 1
        // the ICP result and 2 the colour ICP result.
        const Xform *stored[3] = {&v.initial_xf, &v.icp_xf, &v.color_icp_xf};
        EXPECT_TRUE(same(view2().xf, *stored[position])) << position;
    }
}

} // namespace
