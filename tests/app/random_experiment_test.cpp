// The random experiment: its random starts, what counts as good, when it
// refuses or stops early, and a whole run with its log and result files.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/loading.h"
#include "app/random_experiment.h"
#include "io_support.h"
#include "mesh/linalg.h"
#include "support/memory_limit.h"
#include "trial_log.h"
#include "workbench_fixture.h"

namespace {

using vexlor_test::capture_output;
using vexlor_test::CountBounds;
using vexlor_test::DialogScript;
using vexlor_test::judged_good;
using vexlor_test::LogLine;
using vexlor_test::parse_log_line;
using vexlor_test::Printed;
using vexlor_test::read_file;
using vexlor_test::run_moved;
using vexlor_test::WorkbenchTest;
using vexlor_test::write_patch;

std::set<int> whole_range(int lo, int hi)
{
    std::set<int> s;
    for (int v = lo; v <= hi; v++)
        s.insert(v);
    return s;
}

// Records v rounded to a whole number, after checking it is one.
void expect_whole(double v, std::set<int> &seen, double tolerance)
{
    double r = std::round(v);
    EXPECT_NEAR(v, r, tolerance);
    seen.insert(int(r));
}

// A trial's start relative to the pose it started from, taken apart as a
// rotation about centre (Rz Ry Rx: x first) followed by a shift.
struct TrialMotion {
    double degrees[3];
    double shift[3];
};

TrialMotion decompose(const Xform &relative, const double centre[3])
{
    auto r = [&](int row, int col) { return relative[row + 4 * col]; };
    const double to_deg = 180.0 / M_PI;
    TrialMotion m;
    m.degrees[0] = std::atan2(r(2, 1), r(2, 2)) * to_deg;
    m.degrees[1] = -std::asin(r(2, 0)) * to_deg;
    m.degrees[2] = std::atan2(r(1, 0), r(0, 0)) * to_deg;
    // The centre moves by the shift alone.
    for (int i = 0; i < 3; i++)
        m.shift[i] = r(i, 0) * centre[0] + r(i, 1) * centre[1] + r(i, 2) * centre[2] + r(i, 3) -
                     centre[i];
    return m;
}

TEST(RandomTrialPose, DrawsWholeDegreesAboutTheCentreThenHundredthsOfTheRange)
{
    const double c[3] = {0.5, -2.0, 3.0};
    const float range = 0.8f;
    std::set<int> degrees[3], hundredths[3];
    srand(12345);
    for (int k = 0; k < 20000; k++) {
        const Xform xf = random_trial_pose(Xform(), Vec3(c[0], c[1], c[2]), range);
        const TrialMotion m = decompose(xf, c);
        for (int i = 0; i < 3; i++) {
            expect_whole(m.degrees[i], degrees[i], 1e-9);
            // The shift is computed in single precision.
            expect_whole(m.shift[i] / range * 100.0, hundredths[i], 1e-4);
        }
        if (HasFailure())
            return;
    }
    for (int axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(degrees[axis], whole_range(-25, 23));
        EXPECT_EQ(hundredths[axis], whole_range(-100, 100));
    }
}

TEST(RandomTrialPose, StartsFromTheGivenPose)
{
    const Xform pose = align_test::rigid(40.0, Vec3(1, 2, 3), Vec3(5, -1, 2));
    srand(7);
    const Xform from_identity = random_trial_pose(Xform(), Vec3(1, 1, 1), 0.5f);
    srand(7);
    const Xform from_pose = random_trial_pose(pose, Vec3(1, 1, 1), 0.5f);
    EXPECT_LT(align_test::max_difference(from_pose, from_identity * pose), 1e-12);
}

TEST(TrialError, GoodOnlyBelowOneThousandth)
{
    const struct {
        float error;
        bool good;
    } cases[] = {{0.0f, true},       {0.000999f, true}, {-0.000999f, true}, {0.001f, false},
                 {0.0015f, false},   {-0.001f, false},  {NAN, false},       {INFINITY, false},
                 {-INFINITY, false}, {3.0e9f, false},   {1.0e30f, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(trial_error_is_good(c.error), c.good);
    }
}

// Two overlapping patches of one bumpy coloured surface, loaded into the
// views as the mesh buttons leave them.
class RandomExperimentTest : public WorkbenchTest {
protected:
    void load(MeshView &view, const std::string &name, float lo, float hi, bool colored)
    {
        // Scaled down so that the trials' errors fall on both sides of 0.001.
        TriMesh *whole = align_test::bumpy_patch(kPatchSize, 2.0f, colored);
        TriMesh *part = align_test::slab(*whole, lo, hi);
        for (Vec3 &v : part->vertices)
            v *= kScale;
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(vexlor_test::write_mesh_file(part, path));
        delete part;
        delete whole;
        ASSERT_TRUE(vexlor_test::fixture_loaded(view.load(path), path));
        estimate_feature_size(view);
    }
    void load_both(bool colored1 = true, bool colored2 = true)
    {
        ASSERT_NO_FATAL_FAILURE(load(view1(), "fixed.ply", -1.0f, 0.4f, colored1));
        ASSERT_NO_FATAL_FAILURE(load(view2(), "moving.ply", -0.4f, 1.0f, colored2));
        app().mesh_count = 2;
        app().views->sphere2.center = view2().mesh->bounding_sphere.center;
        app().views->sphere2.radius = view2().mesh->bounding_sphere.radius;
        // Not aligned, so that the trials have something to do.
        view2().xf = align_test::rigid(3.0, Vec3(0, 0, 1), Vec3(0.05f * kScale, 0, 0));
    }
    // Every file now in the working directory and below it.
    std::set<std::string> files() const { return vexlor_test::files_below(dir); }

    static constexpr int kPatchSize = 20;
    static constexpr float kScale = 0.15f;
};

TEST_F(RandomExperimentTest, NeedsTwoMeshesWithColours)
{
    const struct {
        const char *name;
        int meshes;
        bool colored1, colored2;
        int extra2; // colours added to mesh 2 (negative: removed)
    } cases[] = {{"no mesh", 0, true, true, 0},
                 {"one mesh", 1, true, true, 0},
                 {"mesh 1 without colours", 2, false, true, 0},
                 {"mesh 2 without colours", 2, true, false, 0},
                 {"mesh 2 a colour short", 2, true, true, -1},
                 {"mesh 2 a colour too many", 2, true, true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view1().clear();
        view2().clear();
        if (c.meshes > 0) {
            ASSERT_NO_FATAL_FAILURE(load(view1(), "a.ply", -1.0f, 0.4f, c.colored1));
        }
        if (c.meshes > 1) {
            ASSERT_NO_FATAL_FAILURE(load(view2(), "b.ply", -0.4f, 1.0f, c.colored2));
            std::vector<Color> &colors = view2().mesh->colors;
            colors.resize(size_t(std::ptrdiff_t(colors.size()) + c.extra2),
                          Color(1.0f, 0.0f, 0.0f));
        }
        const std::set<std::string> before = files();
        DialogScript dialogs;
        dialogs.choose(dir + "/exp.txt");
        Printed p = capture_output([] { random_experiment(3); });
        EXPECT_EQ(p.out, "Imposible realizar ensayo\n");
        EXPECT_EQ(dialogs.shown(), 0);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(RandomExperimentTest, RunsNoTrialWithoutAWritableLog)
{
    ASSERT_NO_FATAL_FAILURE(load_both());
    const Xform start = view2().xf;
    const std::set<std::string> before = files();
    const struct {
        const char *name;
        bool cancel;
        std::string log; // chosen name
        std::string err;
    } cases[] = {
        {"cancelled", true, "", ""},
        {"missing folder", false, dir + "/missing/exp.txt",
         "fopen: No such file or directory\nError opening " + dir +
             "/missing/exp.txt for writing.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript dialogs;
        if (c.cancel)
            dialogs.cancel();
        else
            dialogs.choose(c.log);
        Printed p = capture_output([] { random_experiment(3); });
        EXPECT_EQ(dialogs.shown(), 1);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(align_test::max_difference(view2().xf, start), 0.0);
        EXPECT_EQ(files(), before);
    }
}

// The largest random shift per axis the trials of mesh should use: 0.3 of
// the diagonal of its vertices' box.
double expected_shift_range(const TriMesh &mesh)
{
    Vec3 lo = mesh.vertices[0], hi = mesh.vertices[0];
    for (const Vec3 &v : mesh.vertices)
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], v[i]);
            hi[i] = std::max(hi[i], v[i]);
        }
    double d2 = 0.0;
    for (int i = 0; i < 3; i++)
        d2 += double(hi[i] - lo[i]) * double(hi[i] - lo[i]);
    return 0.3 * std::sqrt(d2);
}

TEST_F(RandomExperimentTest, LogsEveryTrialCountsTheGoodOnesAndSavesTheirFiles)
{
    ASSERT_NO_FATAL_FAILURE(load_both());
    const Xform kept = view2().xf;
    const Vec3 &c = app().views->sphere2.center;
    const double centre[3] = {c[0], c[1], c[2]};
    const double range = expected_shift_range(*view2().mesh);
    // "Umbral" low enough for the small patches to have ridge and valley marks.
    app().options->threshold = 0.005f;
    // A folder with a '.' in its name keeps the trial files.
    ASSERT_EQ(mkdir((dir + "/logs.old").c_str(), 0755), 0);
    const std::set<std::string> before = files();
    DialogScript dialogs;
    dialogs.choose(dir + "/logs.old/exp.txt");
    Printed p = capture_output([] { random_experiment(3); });
    ASSERT_EQ(dialogs.shown(), 1);
    EXPECT_EQ(dialogs.arg(1, "file-filter"), "*.txt | *.txt *.TXT");

    std::string expected_out;
    for (int i = 0; i < RANDOM_TRIALS; i++)
        expected_out += "posicion inicial\n\nEnsayo " + std::to_string(i) + "\nCOLOR " +
                        std::to_string(i) + "\n";
    EXPECT_EQ(p.out, expected_out);
    EXPECT_NE(p.err.find("Using incr = "), std::string::npos) << "trials run at verbosity 2";

    // The log: a line per trial, then the counts those lines and the
    // trials' position files give.
    // Each trial starts from the pose kept at the start, turned by whole
    // degrees about mesh 2's centre and shifted by whole hundredths of the
    // range (the position files hold six digits).
    std::istringstream log(read_file(dir + "/logs.old/exp.txt"));
    std::string line;
    CountBounds bounds;
    std::set<int> degrees, hundredths;
    for (int t = 1; t <= RANDOM_TRIALS; t++) {
        SCOPED_TRACE(t);
        LogLine l;
        ASSERT_TRUE(std::getline(log, line));
        ASSERT_TRUE(parse_log_line(line, l)) << line;
        EXPECT_EQ(l.trial, t);
        const std::string stem = dir + "/logs.old/exp_" + std::to_string(t);
        bounds.add(judged_good(run_moved(stem, "_PosICP.xf"), l.icp),
                   judged_good(run_moved(stem, "_PosICPcolor.xf"), l.color));

        Xform initial;
        ASSERT_TRUE(initial.read(stem + "_PosInicial.xf"));
        const TrialMotion m = decompose(initial * inverse(kept), centre);
        for (int i = 0; i < 3; i++) {
            expect_whole(m.degrees[i], degrees, 1e-3);
            expect_whole(m.shift[i] / range * 100.0, hundredths, 1e-2);
        }
        if (HasFailure())
            return;
    }
    EXPECT_GE(*degrees.begin(), -25);
    EXPECT_LE(*degrees.rbegin(), 23);
    EXPECT_GE(*hundredths.begin(), -100);
    EXPECT_LE(*hundredths.rbegin(), 100);
    // Hundreds of draws from -100 to 100 reach far past a tenth of the range.
    EXPECT_GT(std::max(-*hundredths.begin(), *hundredths.rbegin()), 50);
    std::string summary((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    int counted[3];
    ASSERT_EQ(sscanf(summary.c_str(), "Ambos bien: %d\nS\xF3lo color: %d\nS\xF3lo normal: %d\n",
                     &counted[0], &counted[1], &counted[2]),
              3)
        << summary;
    EXPECT_EQ(summary, "Ambos bien: " + std::to_string(counted[0]) +
                           "\nS\xF3lo color: " + std::to_string(counted[1]) +
                           "\nS\xF3lo normal: " + std::to_string(counted[2]) + "\n");
    for (int k = 0; k < 3; k++) {
        EXPECT_GE(counted[k], bounds.lo[k]) << k;
        EXPECT_LE(counted[k], bounds.hi[k]) << k;
    }

    // Five files per trial beside the log, none anywhere else.
    std::set<std::string> expected = before;
    expected.insert("logs.old/exp.txt");
    expected.insert("prueba.xf"); // the alignment's own copy of its last pose
    for (int t = 1; t <= RANDOM_TRIALS; t++)
        for (const char *suffix : vexlor_test::kResultSuffixes)
            expected.insert("logs.old/exp_" + std::to_string(t) + suffix);
    EXPECT_EQ(files(), expected);

    // The last trial's poses stay, and its files hold them.
    EXPECT_EQ(align_test::max_difference(view2().xf, app().views->color_icp_xf), 0.0);
    vexlor_test::expect_stored_poses(dir + "/logs.old/exp_100");
    EXPECT_EQ(app().position, 0);
    EXPECT_FALSE(g_save_button->enabled);

    // The colour runs had the marks back that the geometric runs empty.
    for (MeshView *v : {&view1(), &view2()}) {
        EXPECT_EQ(v->ridges.marks.size(), v->mesh->vertices.size());
        EXPECT_GT(std::count(v->ridges.marks.begin(), v->ridges.marks.end(), true), 0);
    }
}

// A trial whose set cannot be written keeps its earlier files, and the
// experiment goes on to log and save every other trial.
TEST_F(RandomExperimentTest, ATrialThatCannotBeSavedKeepsItsEarlierSet)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    ASSERT_NO_FATAL_FAILURE(load_both());
    // Trial 7 saved earlier, its table now on a full disk: its set fails
    // part-way, once its other files are written.
    const std::string stem7 = dir + "/exp_7";
    std::vector<std::string> earlier;
    for (int k = 0; k < 4; k++) {
        earlier.push_back(std::string("earlier ") + vexlor_test::kResultSuffixes[k] + "\n");
        ASSERT_TRUE(vexlor_test::write_file(stem7 + vexlor_test::kResultSuffixes[k], earlier[k]));
    }
    ASSERT_EQ(symlink("/dev/full", (stem7 + "_error.xls").c_str()), 0);
    std::set<std::string> expected = files();

    DialogScript dialogs;
    dialogs.choose(dir + "/exp.txt");
    Printed p = capture_output([] { random_experiment(3); });
    ASSERT_EQ(dialogs.shown(), 1);
    const std::string failure = "fclose: No space left on device\nError writing " + stem7 +
                                "_error.xls.\n";
    const size_t at = p.err.find(failure);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(p.err.find("Error "), p.err.find("Error writing ")) << "another failure";
    EXPECT_EQ(p.err.find("Error ", at + failure.size()), std::string::npos) << "another failure";
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(read_file(stem7 + vexlor_test::kResultSuffixes[k]), earlier[k]);
    std::istringstream log(read_file(dir + "/exp.txt"));
    std::string line;
    int lines = 0;
    for (; std::getline(log, line); lines++) {
        LogLine l;
        if (lines < RANDOM_TRIALS) {
            EXPECT_TRUE(parse_log_line(line, l) && l.trial == lines + 1) << line;
        }
    }
    EXPECT_EQ(lines, RANDOM_TRIALS + 3);
    // Every other trial's set, and no temporary anywhere.
    expected.insert("exp.txt");
    expected.insert("prueba.xf");
    for (int t = 1; t <= RANDOM_TRIALS; t++)
        for (const char *suffix : vexlor_test::kResultSuffixes)
            expected.insert("exp_" + std::to_string(t) + suffix);
    EXPECT_EQ(files(), expected);
    vexlor_test::expect_stored_poses(dir + "/exp_100");
}

// A log that cannot be written (past a file-size limit, a write fails as
// on a full disk) leaves an earlier log of its name as it was until whole
// lines can replace it; the log then holds whole lines of finished trials.
// No line fits in 40 bytes; some do in 1500, but not all of them.
TEST_F(RandomExperimentTest, AnEarlierLogStaysUntilWholeLinesReplaceIt)
{
    ASSERT_NO_FATAL_FAILURE(load_both());
    const std::string log = dir + "/exp.txt", earlier = "an earlier log\n";
    for (rlim_t limit : {rlim_t(40), rlim_t(1500)}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(vexlor_test::write_file(log, earlier));
        DialogScript dialogs;
        dialogs.choose(log);
        const vexlor_test::LimitedRun run = vexlor_test::run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit files = {limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &files) != 0)
                return 1;
            random_experiment(3);
            return 0;
        });
        ASSERT_EQ(run.code(), 0) << run.status;
        ASSERT_EQ(dialogs.shown(), 1);
        const std::string text = read_file(log);
        if (limit == 40) {
            EXPECT_EQ(text, earlier);
            continue;
        }
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        EXPECT_GT(lines.size(), 0u);
        EXPECT_LT(lines.size(), size_t(RANDOM_TRIALS));
        EXPECT_EQ(text.back(), '\n');
        for (size_t t = 0; t < lines.size(); t++) {
            LogLine l;
            EXPECT_TRUE(parse_log_line(lines[t], l) && l.trial == int(t) + 1) << lines[t];
        }
    }
    for (const std::string &f : files())
        EXPECT_EQ(f.find(".exp.txt."), std::string::npos) << "a temporary left: " << f;
}

// A log on a full disk is said to be lost at most twice, not once a trial,
// and every trial's set is still saved.
TEST_F(RandomExperimentTest, ALogOnAFullDiskIsReportedOnceOrTwiceAndTheTrialsGoOn)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    ASSERT_NO_FATAL_FAILURE(load_both());
    const std::string log = dir + "/exp.txt";
    ASSERT_EQ(symlink("/dev/full", log.c_str()), 0);
    DialogScript dialogs;
    dialogs.choose(log);
    Printed p = capture_output([] { random_experiment(3); });
    const int reports = vexlor_test::count_of(p.err, "Error writing " + log + ".\n");
    EXPECT_GE(reports, 1);
    EXPECT_LE(reports, 2);
    for (int t = 1; t <= RANDOM_TRIALS; t++)
        for (const char *suffix : vexlor_test::kResultSuffixes)
            EXPECT_TRUE(std::filesystem::exists(dir + "/exp_" + std::to_string(t) + suffix)) << t;
}

// Out of memory in "Aleatorio", both meshes large: "Out of memory." once,
// the experiment ends there with mesh 2 back at its pose from before, the
// earlier log and sets of the same name as they were, and nothing half
// written.
TEST_F(RandomExperimentTest, OutOfMemoryEndsTheExperimentKeepingWhatWasWhole)
{
    VEXLOR_ADDRESS_LIMIT_OR_SKIP();
    ASSERT_TRUE(write_patch(dir + "/a.ply", -1.0f, 0.3f, true, 400));
    ASSERT_TRUE(write_patch(dir + "/b.ply", -0.3f, 1.0f, true, 400));
    ASSERT_TRUE(vexlor_test::fixture_loaded(view1().load(dir + "/a.ply"), dir + "/a.ply"));
    ASSERT_TRUE(vexlor_test::fixture_loaded(view2().load(dir + "/b.ply"), dir + "/b.ply"));
    for (MeshView *v : {&view1(), &view2()})
        estimate_feature_size(*v);
    app().mesh_count = 2;
    app().views->sphere2.center = view2().mesh->bounding_sphere.center;
    view2().xf = align_test::rigid(3.0, Vec3(0, 0, 1), Vec3(0.05f, 0, 0));
    const Xform start = view2().xf;
    const std::string log = dir + "/exp.txt", earlier = "an earlier log\n";
    ASSERT_TRUE(vexlor_test::write_file(log, earlier));
    ASSERT_TRUE(vexlor_test::write_file(dir + "/exp_1.zlb", "an earlier set\n"));
    const std::set<std::string> before = files();
    enum Outcome { stopped = 0, moved = 1 };
    int in_trial = 0;
    for (int mb : {0, 2, 6}) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        DialogScript dialogs;
        dialogs.choose(log);
        const vexlor_test::LimitedRun run = vexlor_test::run_with_address_limit(
            size_t(mb) << 20, [&] {
                const vexlor_test::ShortOfMemory heap_full(size_t(mb) << 20);
                random_experiment(3);
                return align_test::max_difference(view2().xf, start) != 0.0 ? moved : stopped;
            });
        ASSERT_TRUE(run.exited()) << "status " << run.status;
        EXPECT_EQ(run.code(), stopped);
        EXPECT_EQ(vexlor_test::count_of(run.err, "Out of memory.\n"), 1);
        in_trial += run.out.find("Ensayo 0\n") != std::string::npos;
        EXPECT_EQ(read_file(log), earlier);
        EXPECT_EQ(read_file(dir + "/exp_1.zlb"), "an earlier set\n");
        std::set<std::string> now = files();
        now.erase("prueba.xf");
        EXPECT_EQ(now, before);
    }
    EXPECT_GT(in_trial, 0) << "memory never ran out in a trial";
}

} // namespace
