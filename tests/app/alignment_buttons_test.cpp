// "ICP", "ICP_Color" and "SALIR" against the records and the panel.

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/alignment_buttons.h"
#include "app/loading.h"
#include "app/navigation.h"
#include "app/ridges.h"
#include "io_support.h"
#include "support/memory_limit.h"
#include "workbench_fixture.h"

namespace {

using align_test::max_difference;
using vexlor_test::WorkbenchTest;
using vexlor_test::write_patch;

bool same(const Xform &a, const Xform &b) { return max_difference(a, b) == 0.0; }

class AlignmentButtonsTest : public WorkbenchTest {
protected:
    // Two overlapping coloured patches, mesh 2 placed by its sidecar pose,
    // loaded as a stored experiment loads them.
    void load_pair(const Xform &pose2)
    {
        ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, true, 30));
        ASSERT_TRUE(write_patch("b.ply", -0.3f, 1.0f, true, 30, &pose2));
        ASSERT_TRUE(load_file(0, "a.ply"));
        ASSERT_TRUE(load_file(1, "b.ply"));
    }
    // Presses an alignment button; what it printed on standard error.
    std::string press(int id)
    {
        testing::internal::CaptureStderr();
        icp_button(id);
        return testing::internal::GetCapturedStderr();
    }
    // The result line the button prints for a run ending at error.
    static std::string success_line(float error)
    {
        char line[64];
        std::snprintf(line, sizeof line, "ICP succeeded - distance = %f\n", error);
        return line;
    }

    const Xform kNear = align_test::rigid(3.0, Vec3(0, 1, 1), Vec3(0.04f, -0.03f, 0.02f));
    const Xform kFar = Xform::translation(40.0, 0.0, 0.0);
};

// Where one alignment leaves its result.
struct Alignment {
    int id;
    Xform ViewRecord::*stored;
    GLUI_RadioButton *const *radio;
    float Experiment::*error;
};
const Alignment kGeometric{1, &ViewRecord::icp_xf, &g_icp_position_radio, &Experiment::icp_error};
const Alignment kColour{2, &ViewRecord::color_icp_xf, &g_color_icp_position_radio,
                        &Experiment::color_icp_error};

class BothAlignments : public AlignmentButtonsTest, public testing::WithParamInterface<bool> {};

TEST_P(BothAlignments, EachKeepsItsPoseAndGrabarNeedsBoth)
{
    const bool colour_first = GetParam();
    const Alignment &first = colour_first ? kColour : kGeometric;
    const Alignment &second = colour_first ? kGeometric : kColour;
    ASSERT_NO_FATAL_FAILURE(load_pair(kNear));
    ViewRecord &v = *app().views;
    app().options->move_mesh2 = 1;
    for (const Alignment *run : {&first, &second}) {
        SCOPED_TRACE(testing::Message() << "id " << run->id);
        std::string err = press(run->id);
        EXPECT_NE(err.find(success_line(app().experiment->*run->error)), std::string::npos) << err;
        EXPECT_EQ(err.find("ICP failed"), std::string::npos);
        EXPECT_EQ(app().options->move_mesh2, 0);
        EXPECT_TRUE(same(v.*run->stored, view2().xf));
        EXPECT_GT(max_difference(view2().xf, v.initial_xf), 1e-3) << "did not move";
        EXPECT_EQ(app().position, run->id);
        EXPECT_EQ(g_initial_position_radio->group->int_val, run->id);
        EXPECT_TRUE((*run->radio)->enabled);
        EXPECT_EQ(g_save_button->enabled, run == &second);
    }

    // "Reset" withdraws both results but leaves "Grabar" alone; one run
    // afterwards is not enough to offer it again.
    reset_button(0);
    EXPECT_TRUE(g_save_button->enabled);
    g_save_button->disable(); // as a save does
    press(first.id);
    EXPECT_TRUE((*first.radio)->enabled);
    EXPECT_FALSE((*second.radio)->enabled);
    EXPECT_FALSE(g_save_button->enabled);
}

INSTANTIATE_TEST_SUITE_P(Order, BothAlignments, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "colour_first" : "geometric_first");
                         });

TEST_F(AlignmentButtonsTest, FailedRunChangesNoStoredPoseRadioPositionOrGrabar)
{
    ASSERT_NO_FATAL_FAILURE(load_pair(kFar));
    ViewRecord &v = *app().views;
    const Xform pose2 = view2().xf;
    for (const Alignment *run : {&kGeometric, &kColour}) {
        SCOPED_TRACE(testing::Message() << "id " << run->id);
        app().options->move_mesh2 = 1;
        std::string err = press(run->id);
        EXPECT_NE(err.find("ICP failed\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("ICP succeeded"), std::string::npos);
        EXPECT_EQ(app().options->move_mesh2, 0);
        EXPECT_TRUE(same(view2().xf, pose2));
        EXPECT_TRUE(same(v.*run->stored, Xform()));
        EXPECT_FALSE((*run->radio)->enabled);
        EXPECT_EQ(app().position, 0);
        EXPECT_FALSE(g_save_button->enabled);
    }
}

// Out of memory part-way through "ICP" or "ICP_Color", both meshes large:
// "Out of memory." once, mesh 2 back where it was and no stored pose; with
// room again the same press gives what it gives from the start, so nothing
// half made was kept.  The margins reach from the first table the press
// makes to a complete run.
TEST_F(AlignmentButtonsTest, OutOfMemoryPutsMesh2BackAndKeepsNothingHalfMade)
{
    VEXLOR_ADDRESS_LIMIT_OR_SKIP();
    ASSERT_TRUE(write_patch("a.ply", -1.0f, 0.3f, true, 400));
    ASSERT_TRUE(write_patch("b.ply", -0.3f, 1.0f, true, 400, &kNear));
    view1().reload_path = "a.ply";
    ASSERT_TRUE(load_mesh(2));
    view2().reload_path = "b.ply";
    ASSERT_TRUE(load_mesh(3));
    const Xform start = view2().xf;
    const uint32_t seed = g_icp_seed;
    // Low enough for the colour run to find marked vertices.
    app().options->threshold = 0.005f;
    // Address space held back from the press, and given back for the retry.
    const size_t held = size_t(1) << 30;
    // Back to the start: the seed, mesh 2's pose and no overlaps.
    auto from_start = [&] {
        g_icp_seed = seed;
        view2().xf = start;
        view1().overlap.clear();
        view2().overlap.clear();
        app().position = 0;
    };
    auto press_from_start = [&](int id) {
        from_start();
        icp_button(id);
        return app().position == id;
    };
    enum Outcome { completed = 0, put_back = 1, moved = 2, no_retry = 3, unwritten = 4 };
    const std::vector<int> megabytes = {0, 1, 4, 1024};
    for (const Alignment *run : {&kGeometric, &kColour}) {
        SCOPED_TRACE(testing::Message() << "id " << run->id);
        int failed = 0;
        from_start();
        for (int mb : megabytes) {
            SCOPED_TRACE(std::to_string(mb) + " MB");
            const vexlor_test::LimitedRun limited = vexlor_test::run_with_address_limit(
                (size_t(mb) << 20) + held, [&] {
                    void *room = mmap(nullptr, held, PROT_NONE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                    const vexlor_test::ShortOfMemory heap_full(size_t(mb) << 20);
                    icp_button(run->id);
                    const bool done = app().position == run->id;
                    if (!done && (!same(view2().xf, start) || (*run->radio)->enabled))
                        return moved;
                    munmap(room, held);
                    if (!done && !press_from_start(run->id))
                        return no_retry;
                    return view2().xf.write("retry" + std::to_string(mb) + ".xf")
                               ? done ? completed : put_back
                               : unwritten;
                });
            ASSERT_TRUE(limited.exited()) << "status " << limited.status << ", " << limited.err;
            ASSERT_TRUE(limited.code() == completed || limited.code() == put_back)
                << "outcome " << limited.code()
                << limited.err.substr(limited.err.size() > 1500 ? limited.err.size() - 1500 : 0);
            EXPECT_EQ(vexlor_test::count_of(limited.err, "Out of memory.\n"),
                      limited.code() == put_back ? 1 : 0);
            failed += limited.code() == put_back;
        }
        EXPECT_GT(failed, 0);
        EXPECT_LT(failed, int(megabytes.size()));
        ASSERT_TRUE(press_from_start(run->id));
        for (int mb : megabytes) {
            Xform retry;
            ASSERT_TRUE(retry.read("retry" + std::to_string(mb) + ".xf"));
            // The pose files hold a few digits.
            EXPECT_LT(max_difference(retry, view2().xf), 1e-5) << mb << " MB";
        }
    }
}

TEST_F(AlignmentButtonsTest, ColourRunMarksWithRidgesAndValleysLeftAsSet)
{
    ASSERT_NO_FATAL_FAILURE(load_pair(kFar)); // the run fails; the marking and colours come first
    DisplayOptions &o = *app().options;
    for (int ridges : {0, 1})
        for (int valleys : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "ridges " << ridges << " valleys " << valleys);
            o.ridges = ridges;
            o.valleys = valleys;
            press(2);
            EXPECT_EQ(o.ridges, ridges);
            EXPECT_EQ(o.valleys, valleys);
            EXPECT_FALSE(o.mark_mode);
        }
}

// The colour run samples only the vertices the marking pass marks, whatever
// marks the views held before.
TEST_F(AlignmentButtonsTest, ColourRunIsHandedTheMarksOfTheMarkingPass)
{
    ASSERT_NO_FATAL_FAILURE(load_pair(kNear));
    // Low enough for the patches to have ridge and valley vertices.
    app().options->threshold = 0.02f;
    mark_ridge_vertices(app());
    const std::vector<bool> expected1 = view1().ridges.marks, expected2 = view2().ridges.marks;
    for (const std::vector<bool> *marks : {&expected1, &expected2}) {
        const auto marked = std::count(marks->begin(), marks->end(), true);
        ASSERT_GT(marked, 0);
        ASSERT_LT(marked, std::ptrdiff_t(marks->size()));
    }
    const struct {
        const char *name;
        std::vector<bool> before1, before2;
    } cases[] = {
        {"emptied by a geometric run", {}, {}},
        {"left over, every vertex", std::vector<bool>(expected1.size(), true),
         std::vector<bool>(expected2.size(), true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view1().ridges.marks = c.before1;
        view2().ridges.marks = c.before2;
        view2().xf = kNear;
        press(2);
        // The colour run keeps the marks it was handed.
        EXPECT_EQ(view1().ridges.marks, expected1);
        EXPECT_EQ(view2().ridges.marks, expected2);
    }
}

TEST_F(AlignmentButtonsTest, ColourRunRefreshesOnlyMissingOrStaleSignificantColours)
{
    ASSERT_NO_FATAL_FAILURE(load_pair(kFar));
    const size_t n1 = view1().mesh->vertices.size(), n2 = view2().mesh->vertices.size();
    // view 1: up to date for its tolerance (a marker that must survive);
    // view 2: none yet, though its tolerance has not changed.
    const std::vector<Color> marker(n1, Color(0.25f, 0.5f, 0.75f));
    view1().color.significant_colors = marker;
    view1().color.last_tolerance = view1().color.tolerance;
    view2().color.last_tolerance = view2().color.tolerance;
    press(2);
    EXPECT_EQ(view1().color.significant_colors[0][0], 0.25f) << "recomputed although current";
    ASSERT_EQ(view2().color.significant_colors.size(), n2);

    // A tolerance changed since: recomputed.
    view1().color.tolerance = 7.0f;
    press(2);
    ASSERT_EQ(view1().color.significant_colors.size(), n1);
    bool all_marker = true;
    for (const Color &c : view1().color.significant_colors)
        all_marker = all_marker && c[0] == 0.25f;
    EXPECT_FALSE(all_marker);
}

using ExitButtonTest = AlignmentButtonsTest;

TEST_F(ExitButtonTest, YesEndsTheProgramWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vexlor_test::DialogScript box;
    box.yes();
    EXPECT_EXIT(exit_button(0), testing::ExitedWithCode(0), "");
}

TEST_F(ExitButtonTest, NoChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(load_pair(kNear));
    vexlor_test::DialogScript box;
    box.cancel();
    const Xform pose2 = view2().xf, view = app().views->view_xf;
    exit_button(0);
    EXPECT_EQ(box.shown(), 1);
    EXPECT_EQ(box.args(1),
              "--question\n--no-markup\n--default-cancel\n--icon-name=dialog-information\n"
              "--title=Salir\n"
              "--text=\xC2\xBF"
              "Desea salir del programa? El alineamiento puede ser "
              "interrumpido\n");
    EXPECT_TRUE(same(view2().xf, pose2));
    EXPECT_TRUE(same(app().views->view_xf, view));
    EXPECT_EQ(app().mesh_count, 2);
    EXPECT_EQ(app().position, 0);
    EXPECT_TRUE(g_icp_button->enabled);
}

} // namespace
