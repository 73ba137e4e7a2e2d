// The result files: the set written under a stem ("Grabar" and the trials),
// its failures, the error table, and loading a stored experiment back
// ("Cargar Ensayo") with each of its ways to fail.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>

#include "app/loading.h"
#include "app/result_files.h"
#include "io_support.h"
#include "mesh/path.h"
#include "workbench_fixture.h"

namespace {

using align_test::max_difference;
using align_test::rigid;
using vexlor_test::capture_output;
using vexlor_test::DialogScript;
using vexlor_test::kResultSuffixes;
using vexlor_test::Printed;
using vexlor_test::read_file;
using vexlor_test::WorkbenchTest;
using vexlor_test::write_file;
using vexlor_test::write_patch;

// The header of the error table, with its Windows-1252 0xF3.
const std::string kTableHeader =
    "Iteraci\xF3n\tError ICP:\tIteraciones ICP:\tError ICP_Color:\tIteraciones ICP_Color:\t"
    "Error Real ICP:\tError Real ICP_Color:\n";

class ResultFilesTest : public WorkbenchTest {
protected:
    // Distinct poses, paths and errors, as after both alignments.
    void set_results()
    {
        ViewRecord &v = *app().views;
        v.initial_xf = rigid(10.0, Vec3(0, 0, 1), Vec3(0.5f, 0, 0));
        v.icp_xf = rigid(-3.5, Vec3(1, 1, 0), Vec3(0, 0.25f, 0));
        v.color_icp_xf = rigid(1.25, Vec3(0, 1, 0), Vec3(0, 0, -2));
        view1().path = "/data/my scans/cara 1.ply";
        view2().path = "b.ply";
        app().experiment->icp_error = 0.0123456f;
        app().experiment->color_icp_error = 0.5f;
    }
    // Every file now in the working directory and below it.
    std::set<std::string> files() const { return vexlor_test::files_below(dir); }
    // "Grabar" with the given dialog answers; returns what it printed.
    Printed grabar(DialogScript &dialogs)
    {
        set_enabled(g_save_button, true);
        Printed p = capture_output([] { save_results(0); });
        EXPECT_EQ(dialogs.shown(), 1);
        return p;
    }
};

TEST_F(ResultFilesTest, GrabarNamesTheFilesAfterTheChosenName)
{
    ASSERT_EQ(mkdir((dir + "/logs.old").c_str(), 0755), 0);
    set_results();
    const struct {
        const char *chosen, *stem;
    } cases[] = {{"exp.zlb", "exp"},
                 {"a.b.zlb", "a.b"},
                 {"logs.old/exp.zlb", "logs.old/exp"},
                 {"logs.old/plain", "logs.old/plain"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        std::set<std::string> expected = files();
        for (const char *suffix : kResultSuffixes)
            expected.insert(c.stem + std::string(suffix));
        DialogScript dialogs;
        dialogs.choose(dir + "/" + c.chosen);
        Printed p = grabar(dialogs);
        EXPECT_EQ(dialogs.arg(1, "file-filter"), "Archivos zlb (*.zlb) | *.zlb *.ZLB");
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(files(), expected);
        EXPECT_FALSE(g_save_button->enabled);
    }
}

TEST_F(ResultFilesTest, TrialFilesAreNamedAfterTheLogCutOnce)
{
    ASSERT_EQ(mkdir((dir + "/logs.old").c_str(), 0755), 0);
    const struct {
        const char *log, *stem;
    } cases[] = {{"exp.txt", "exp_7"},
                 {"a.b.txt", "a.b_7"},
                 {"logs.old/exp.txt", "logs.old/exp_7"},
                 {"logs.old/exp", "logs.old/exp_7"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        std::set<std::string> expected = files();
        for (const char *suffix : kResultSuffixes)
            expected.insert(c.stem + std::string(suffix));
        EXPECT_TRUE(save_trial_results(dir + "/" + c.log, 7));
        EXPECT_EQ(files(), expected);
    }
}

TEST_F(ResultFilesTest, GrabarCancelledWritesNothingAndIsDisabled)
{
    const std::set<std::string> before = files();
    DialogScript dialogs;
    dialogs.cancel();
    grabar(dialogs);
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(g_save_button->enabled);
}

TEST_F(ResultFilesTest, TheSetHoldsPathsErrorsAndPoses)
{
    set_results();
    ASSERT_TRUE(write_result_set(dir + "/exp"));
    EXPECT_EQ(read_file(dir + "/exp.zlb"), "Archivos alineados:\n"
                                           "\n"
                                           "/data/my scans/cara 1.ply\n"
                                           "b.ply\n"
                                           "\n"
                                           "Error cometido en los test:\n"
                                           "\n"
                                           "Error ICP:\t\t0.012346\n"
                                           "Error ICP Color:\t0.500000\n");
    vexlor_test::expect_stored_poses(dir + "/exp");
    EXPECT_EQ(read_file(dir + "/exp_error.xls"), kTableHeader);
}

// How a test keeps a result file from being written.
enum class Blocker { missing_folder, folder_of_its_name, full_disk };

TEST_F(ResultFilesTest, AFileThatCannotBeWrittenStopsTheSetAndKeepsGrabar)
{
    set_results();
    const struct {
        const char *name;
        int blocked; // index of the file that cannot be written
        Blocker how;
        std::string err; // the message, up to the file's name
    } cases[] = {
        {"missing folder", 0, Blocker::missing_folder,
         "fopen: No such file or directory\nError opening "},
        {"experiment file", 0, Blocker::folder_of_its_name, "fopen: Is a directory\nError opening "},
        {"position file", 2, Blocker::folder_of_its_name, "fopen: Is a directory\nError opening "},
        {"error table", 4, Blocker::folder_of_its_name, "fopen: Is a directory\nError opening "},
        {"disk full", 0, Blocker::full_disk, "fclose: No space left on device\nError writing "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.how == Blocker::full_disk && access("/dev/full", W_OK) != 0) {
            std::cout << "  (no /dev/full here: the full-disk case is not run)\n";
            continue;
        }
        const std::string folder = dir + "/" + c.name;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string stem =
            folder + (c.how == Blocker::missing_folder ? "/missing/exp" : "/exp");
        const std::string blocked = stem + kResultSuffixes[c.blocked];
        if (c.how == Blocker::folder_of_its_name) {
            ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
        } else if (c.how == Blocker::full_disk) {
            ASSERT_EQ(symlink("/dev/full", blocked.c_str()), 0);
        }

        DialogScript dialogs;
        dialogs.choose(stem + ".zlb");
        Printed p = grabar(dialogs);
        const char *end = c.how == Blocker::full_disk ? ".\n" : " for writing.\n";
        EXPECT_EQ(p.err, c.err + blocked + end);
        EXPECT_TRUE(g_save_button->enabled);
        // The files before the blocked one stay; none after it is written.
        for (int k = 0; k < 5; k++) {
            struct stat st;
            bool exists = lstat((stem + kResultSuffixes[k]).c_str(), &st) == 0;
            EXPECT_EQ(exists, c.how != Blocker::missing_folder && k <= c.blocked)
                << kResultSuffixes[k];
        }
    }
}

ExperimentLog table_log()
{
    ExperimentLog log;
    log.icp_errors = {0.5f, 0.25f, 0.125f};
    log.icp_run_starts = {0};
    // Two colour runs: the second started at row 2.
    log.color_icp_errors = {0.75f, 0.375f, 0.1875f, 0.09375f, 0.046875f};
    log.color_icp_run_starts = {0, 2};
    log.icp_real_errors = {1.5f};
    log.color_icp_real_errors = {2.5f};
    return log;
}

TEST(ErrorTable, RowsFollowTheLongerLogAndUseUpTheRunStarts)
{
    const std::string path = vexlor_test::temp_dir() + "/t_error.xls";
    ExperimentLog log = table_log();
    ASSERT_TRUE(write_error_table(path, log));
    const std::string rows = "0\t0.500000\t\t0.750000\t\t1.500000\t2.500000\n"
                             "1\t0.250000\t\t0.375000\t0.375000\t\t\n"
                             "2\t0.125000\t\t0.187500\t\t\t\n"
                             "3\t\t\t0.093750\t\t\t\n"
                             "4\t\t\t0.046875\t\t\t\n";
    EXPECT_EQ(read_file(path), kTableHeader + rows);
    EXPECT_TRUE(log.icp_run_starts.empty());
    EXPECT_TRUE(log.color_icp_run_starts.empty());
    EXPECT_EQ(log.color_icp_errors.size(), 5u);

    // Once the starts are used up, the run ends are no longer marked.
    ASSERT_TRUE(write_error_table(path, log));
    std::string again = rows;
    again.replace(again.find("0.375000\t0.375000"), 17, "0.375000\t");
    EXPECT_EQ(read_file(path), kTableHeader + again);

    ExperimentLog empty;
    ASSERT_TRUE(write_error_table(path, empty));
    EXPECT_EQ(read_file(path), kTableHeader);
}

TEST_F(ResultFilesTest, ErrorTableAfterBothAlignmentsReadsTheSameTwice)
{
    ASSERT_TRUE(write_patch(dir + "/a.ply", -1.0f, 0.4f, true, 20));
    ASSERT_TRUE(write_patch(dir + "/b.ply", -0.4f, 1.0f, true, 20));
    ASSERT_TRUE(view1().load(dir + "/a.ply"));
    ASSERT_TRUE(view2().load(dir + "/b.ply"));
    compute_significant_colors(view1());
    compute_significant_colors(view2());
    Experiment &e = *app().experiment;
    view2().xf = rigid(2.0, Vec3(0, 0, 1), Vec3(0.03f, 0, 0));
    capture_output([&] {
        EXPECT_TRUE(e.align(0, false, false));
        EXPECT_TRUE(e.align_color(0, false, false));
    });
    const size_t rows = std::max(e.log.icp_errors.size(), e.log.color_icp_errors.size());
    ASSERT_GT(rows, 0u);

    const std::string path = dir + "/exp_error.xls";
    ASSERT_TRUE(write_error_table(path, e.log));
    const std::string first = read_file(path);
    ASSERT_EQ(first.compare(0, kTableHeader.size(), kTableHeader), 0);
    std::istringstream in(first.substr(kTableHeader.size()));
    std::string row;
    size_t n = 0;
    for (; std::getline(in, row); n++) {
        SCOPED_TRACE(row);
        std::vector<std::string> f = vexlor_test::tab_fields(row);
        ASSERT_EQ(f.size(), 7u);
        EXPECT_EQ(f[0], std::to_string(n));
        EXPECT_EQ(f[1].empty(), n >= e.log.icp_errors.size());
        EXPECT_EQ(f[3].empty(), n >= e.log.color_icp_errors.size());
        for (int k : {2, 4, 5, 6})
            EXPECT_EQ(f[k], "");
    }
    EXPECT_EQ(n, rows);
    ASSERT_TRUE(write_error_table(path, e.log));
    EXPECT_EQ(read_file(path), first);
}

TEST(ExperimentPaths, LinesThreeAndFourAsTheyStand)
{
    const std::string dir = vexlor_test::temp_dir();
    const std::string odd = dir + "/my scans/it's \"x\" $(touch pwned) `id` ;|&<>*?.ply";
    const struct {
        const char *name;
        std::string bytes;
        bool ok;
        std::string mesh1, mesh2;
    } cases[] = {
        {"as written", "Archivos alineados:\n\n" + odd + "\nb c.ply\n\nError ICP:\t\t0.1\n",
         true, odd, "b c.ply"},
        {"CR LF", "Archivos alineados:\r\n\r\n/a/x.ply\r\n/a/y.ply\r\n", true, "/a/x.ply",
         "/a/y.ply"},
        {"no final line end", "h\n\n x.ply \ny.ply", true, " x.ply ", "y.ply"},
        {"three lines", "Archivos alineados:\n\nx.ply\n", false, "", ""},
        {"empty path", "Archivos alineados:\n\n\ny.ply\n", false, "", ""},
        {"empty file", "", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/stored.zlb";
        ASSERT_TRUE(write_file(path, c.bytes));
        std::string m1 = "keep", m2 = "keep";
        Printed p = capture_output([&] { EXPECT_EQ(read_experiment_paths(path, m1, m2), c.ok); });
        EXPECT_EQ(m1, c.ok ? c.mesh1 : "keep");
        EXPECT_EQ(m2, c.ok ? c.mesh2 : "keep");
        EXPECT_EQ(p.err.empty(), c.ok) << p.err;
    }
    std::string m1, m2;
    Printed p = capture_output([&] {
        EXPECT_FALSE(read_experiment_paths(dir + "/none.zlb", m1, m2));
        EXPECT_FALSE(read_experiment_paths(dir, m1, m2));
    });
    EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), "fopen: No such file or directory\n");
}

} // namespace
