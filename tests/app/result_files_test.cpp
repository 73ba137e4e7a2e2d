// The result files: the set written under a stem ("Grabar" and the trials),
// its failures, the error table, and loading a stored experiment back
// ("Cargar Ensayo") with each of its ways to fail.
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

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
using vexlor_test::folder_state;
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
    // Meshes in both views, distinct poses, paths and errors: as after both
    // alignments.
    void set_results()
    {
        if (!view1().mesh || !view2().mesh) {
            ASSERT_TRUE(write_patch(dir + "/held.ply", -1.0f, 1.0f, true, 6));
            ASSERT_TRUE(view1().load(dir + "/held.ply"));
            ASSERT_TRUE(view2().load(dir + "/held.ply"));
        }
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
    // Checks that write adds the five files of the set under stem and
    // nothing else.
    void expect_set_written(const std::string &stem, const std::function<void()> &write)
    {
        std::set<std::string> expected = files();
        for (const char *suffix : kResultSuffixes)
            expected.insert(stem + suffix);
        write();
        EXPECT_EQ(files(), expected);
    }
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
        DialogScript dialogs;
        dialogs.choose(dir + "/" + c.chosen);
        expect_set_written(c.stem, [&] { EXPECT_EQ(grabar(dialogs).err, ""); });
        EXPECT_EQ(dialogs.arg(1, "file-filter"), "Archivos zlb (*.zlb) | *.zlb *.ZLB");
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
        expect_set_written(c.stem, [&] { EXPECT_TRUE(save_trial_results(dir + "/" + c.log, 7)); });
    }
}

TEST_F(ResultFilesTest, GrabarCancelledWritesNothingAndIsDisabled)
{
    set_results();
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

// While alive, files are opened, created and renamed with the access of
// the user nobody when the tests run as root (whom no permission stops), so
// that a read-only file or folder stops the save as it stops an ordinary
// user.  Only this thread's file access changes, not who it is.
class AsOrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;

    AsOrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kNobody);
        setfsuid(kNobody);
        switched_ = true;
    }
    ~AsOrdinaryUser()
    {
        if (switched_) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

    // Whether file access can be checked as another user here.
    static bool possible()
    {
        if (geteuid() != 0)
            return true;
        AsOrdinaryUser user;
        return uid_t(setfsuid(uid_t(-1))) == kNobody;
    }
    // Makes the files below folder (and it) the ordinary user's.
    static void own(const std::string &folder)
    {
        if (geteuid() != 0)
            return;
        EXPECT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0) << folder;
        for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
            EXPECT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    }

private:
    bool switched_ = false;
};

// While alive, files of this process cannot grow past a size: a write past
// it fails with EFBIG, as on a full disk, instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit saved_;
    void (*old_handler_)(int);
};

// A set saved earlier under stem, unlike any the tests save now.
void write_earlier_set(const std::string &stem)
{
    ASSERT_TRUE(write_file(stem + kResultSuffixes[0],
                           "Archivos alineados:\n\nold 1.ply\nold 2.ply\n\nError cometido en los "
                           "test:\n\nError ICP:\t\t0.250000\nError ICP Color:\t0.125000\n"));
    for (int k = 1; k <= 3; k++)
        ASSERT_TRUE(Xform::translation(k, 0, 0).write(stem + kResultSuffixes[k]));
    ASSERT_TRUE(write_file(stem + kResultSuffixes[4], kTableHeader + "0\t0.250000\t\t\t\t\t\n"));
}

// A log of two geometric and two colour runs, long enough for its table
// to be the largest file of the set by far.
ExperimentLog long_log()
{
    ExperimentLog log;
    for (int i = 0; i < 80; i++) {
        log.icp_errors.push_back(1.0f / float(i + 1));
        log.color_icp_errors.push_back(0.5f / float(i + 1));
    }
    log.icp_run_starts = {0, 50};
    log.color_icp_run_starts = {0, 70};
    return log;
}

// How a test keeps a set from being written.
enum class Blocker {
    missing_folder,
    folder_in_the_way,
    read_only_file,
    unwritable_folder,
    fifo_without_reader,
    file_size_limit,
    full_disk
};

// A save that fails, at the first check or part-way through, leaves the
// earlier set exactly as it was and no temporary beside it, says why,
// naming the file that stopped it, keeps "Grabar" and leaves the log for a
// second try, which then writes what the first would have.
TEST_F(ResultFilesTest, AFailedSaveLeavesTheEarlierSetWhole)
{
    set_results();
    const ExperimentLog log = long_log();
    ExperimentLog used = log;
    ASSERT_TRUE(write_error_table(dir + "/table.xls", used));
    const std::string table = read_file(dir + "/table.xls");
    ASSERT_NE(table.find("\n49\t0.020000\t0.020000\t"), std::string::npos) << "no run end marked";
    // Others enter the test's folder only to reach the ones below it.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);

    const std::string open_failure = " for writing.\n", write_failure = ".\n";
    const struct {
        const char *name;
        Blocker how;
        int file; // the one named in the message
        std::string err, end;
    } cases[] = {
        {"no such folder", Blocker::missing_folder, 0,
         "fopen: No such file or directory\nError opening ", open_failure},
        {"a folder in place of the experiment file", Blocker::folder_in_the_way, 0,
         "fopen: Is a directory\nError opening ", open_failure},
        {"a folder in place of a position file", Blocker::folder_in_the_way, 2,
         "fopen: Is a directory\nError opening ", open_failure},
        {"a folder in place of the error table", Blocker::folder_in_the_way, 4,
         "fopen: Is a directory\nError opening ", open_failure},
        {"a read-only position file", Blocker::read_only_file, 2,
         "fopen: Permission denied\nError opening ", open_failure},
        {"a folder that cannot be written", Blocker::unwritable_folder, 0,
         "open: Permission denied\nError writing ",
         ": no file can be made in " + dir + "/a folder that cannot be written" +
             " to replace it whole.\n"},
        {"a FIFO no program reads", Blocker::fifo_without_reader, 3,
         "fopen: No such device or address\nError opening ",
         " for writing: no program reads that FIFO.\n"},
        {"a file-size limit", Blocker::file_size_limit, 4, "fclose: File too large\nError writing ",
         write_failure},
        {"a full disk", Blocker::full_disk, 4, "fclose: No space left on device\nError writing ",
         write_failure},
    };
    std::string not_run;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool ordinary = c.how == Blocker::read_only_file ||
                              c.how == Blocker::unwritable_folder;
        if (ordinary && !AsOrdinaryUser::possible()) {
            not_run += std::string(" ") + c.name + " (file access cannot be checked as nobody);";
            continue;
        }
        if (c.how == Blocker::full_disk && access("/dev/full", W_OK) != 0) {
            not_run += std::string(" ") + c.name + " (no /dev/full here);";
            continue;
        }
        const std::string folder = dir + "/" + c.name;
        const std::string stem = folder +
                                 (c.how == Blocker::missing_folder ? "/missing/exp" : "/exp");
        const std::string blocked = stem + kResultSuffixes[c.file];
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        if (c.how != Blocker::missing_folder) {
            ASSERT_NO_FATAL_FAILURE(write_earlier_set(stem));
        }
        if (c.how == Blocker::folder_in_the_way) {
            ASSERT_EQ(unlink(blocked.c_str()), 0);
            ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
        } else if (c.how == Blocker::full_disk) {
            ASSERT_EQ(unlink(blocked.c_str()), 0);
            ASSERT_EQ(symlink("/dev/full", blocked.c_str()), 0);
        } else if (c.how == Blocker::fifo_without_reader) {
            ASSERT_EQ(unlink(blocked.c_str()), 0);
            ASSERT_EQ(mkfifo(blocked.c_str(), 0644), 0);
        } else if (ordinary) {
            AsOrdinaryUser::own(folder);
            const std::string &what = c.how == Blocker::read_only_file ? blocked : folder;
            ASSERT_EQ(chmod(what.c_str(), c.how == Blocker::read_only_file ? 0444 : 0555), 0);
        }
        const auto before = folder_state(folder);
        app().experiment->log = log;

        DialogScript dialogs;
        dialogs.choose(stem + ".zlb");
        set_enabled(g_save_button, true);
        Printed p = capture_output([&] {
            std::optional<AsOrdinaryUser> user;
            std::optional<FileSizeLimit> limit;
            if (ordinary)
                user.emplace();
            if (c.how == Blocker::file_size_limit) // past the other files, short of the table
                limit.emplace(1024);
            save_results(0);
        });
        EXPECT_EQ(dialogs.shown(), 1);
        EXPECT_EQ(p.err, c.err + blocked + c.end);
        EXPECT_TRUE(g_save_button->enabled);
        EXPECT_EQ(folder_state(folder), before);
        EXPECT_EQ(app().experiment->log.icp_run_starts, log.icp_run_starts);
        EXPECT_EQ(app().experiment->log.color_icp_run_starts, log.color_icp_run_starts);

        // Unblocked, a second try saves the set the first would have.
        if (c.how == Blocker::missing_folder) {
            ASSERT_EQ(mkdir((folder + "/missing").c_str(), 0755), 0);
        } else if (c.how == Blocker::folder_in_the_way) {
            ASSERT_EQ(rmdir(blocked.c_str()), 0);
        } else if (c.how == Blocker::full_disk || c.how == Blocker::fifo_without_reader) {
            ASSERT_EQ(unlink(blocked.c_str()), 0);
        } else if (ordinary) {
            const std::string &what = c.how == Blocker::read_only_file ? blocked : folder;
            ASSERT_EQ(chmod(what.c_str(), 0755), 0);
        }
        DialogScript again;
        again.choose(stem + ".zlb");
        EXPECT_EQ(grabar(again).err, "");
        EXPECT_FALSE(g_save_button->enabled);
        EXPECT_EQ(read_file(stem + "_error.xls"), table);
        vexlor_test::expect_stored_poses(stem);
        std::set<std::string> names;
        for (const char *suffix : kResultSuffixes)
            names.insert(cut_before_last_dot(stem).substr(stem.rfind('/') + 1) + suffix);
        EXPECT_EQ(vexlor_test::files_below(stem.substr(0, stem.rfind('/'))), names);
    }
    if (!not_run.empty())
        GTEST_SKIP() << "not run:" << not_run;
}

// A save replaces every file of an earlier set, and only those: the same
// bytes a fresh save gives, an earlier file's permissions kept, a link to
// a file written through and kept a link.
TEST_F(ResultFilesTest, ASaveReplacesTheWholeEarlierSet)
{
    set_results();
    const std::string folder = dir + "/runs", stem = folder + "/exp";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(write_earlier_set(stem));
    ASSERT_EQ(chmod((stem + "_PosICP.xf").c_str(), 0600), 0);
    ASSERT_TRUE(write_file(dir + "/kept table.xls", "earlier\n"));
    ASSERT_EQ(unlink((stem + "_error.xls").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/kept table.xls").c_str(), (stem + "_error.xls").c_str()), 0);
    // A link to a file not made yet, relative to the link's folder.
    ASSERT_EQ(mkdir((folder + "/poses").c_str(), 0755), 0);
    ASSERT_EQ(unlink((stem + "_PosICPcolor.xf").c_str()), 0);
    ASSERT_EQ(symlink("poses/color.xf", (stem + "_PosICPcolor.xf").c_str()), 0);
    ASSERT_TRUE(write_file(folder + "/exp2.zlb", "another set\n"));
    app().experiment->log = long_log();

    // The same results saved fresh elsewhere first.
    const std::string fresh = dir + "/fresh";
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    ExperimentLog log = app().experiment->log;
    ASSERT_TRUE(write_result_set(fresh + "/exp"));
    const ExperimentLog consumed = app().experiment->log;
    EXPECT_NE(consumed.icp_run_starts, log.icp_run_starts);
    app().experiment->log = log;

    DialogScript dialogs;
    dialogs.choose(stem + ".zlb");
    EXPECT_EQ(grabar(dialogs).err, "");
    EXPECT_FALSE(g_save_button->enabled);
    for (const char *suffix : kResultSuffixes) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(read_file(stem + suffix), read_file(fresh + "/exp" + suffix));
    }
    // Position files as the transform file's own writer gives them.
    const Xform *poses[3] = {&app().views->initial_xf, &app().views->icp_xf,
                             &app().views->color_icp_xf};
    for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(poses[k]->write(dir + "/pose.xf"));
        EXPECT_EQ(read_file(stem + kResultSuffixes[k + 1]), read_file(dir + "/pose.xf"));
    }
    EXPECT_EQ(app().experiment->log.icp_run_starts, consumed.icp_run_starts);
    EXPECT_EQ(app().experiment->log.color_icp_run_starts, consumed.color_icp_run_starts);

    struct stat st;
    ASSERT_EQ(stat((stem + "_PosICP.xf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat((stem + "_error.xls").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir + "/kept table.xls"), read_file(fresh + "/exp_error.xls"));
    ASSERT_EQ(lstat((stem + "_PosICPcolor.xf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(folder + "/poses/color.xf"), read_file(fresh + "/exp_PosICPcolor.xf"));
    std::set<std::string> names = {"exp2.zlb", "poses", "poses/color.xf"};
    for (const char *suffix : kResultSuffixes)
        names.insert(std::string("exp") + suffix);
    EXPECT_EQ(vexlor_test::files_below(folder), names);
}

// In a shared folder (sticky, like /tmp) only a file's owner or the
// folder's may replace it: a save that could not replace one file is
// refused before anything is written, naming that file, and the earlier
// set stays whole.  The saver is the user nobody; root is the other user.
TEST_F(ResultFilesTest, ASaveInASharedFolderReplacesOnlyWhatItMay)
{
    if (geteuid() != 0 || !AsOrdinaryUser::possible())
        GTEST_SKIP() << "needs root, acting as the user nobody, to own files as another user";
    set_results();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const struct {
        const char *name;
        bool folder_ours, file_ours; // the folder's and _PosICP.xf's owner is the saver
    } cases[] = {
        {"another user's file in another user's folder", false, false},
        {"another user's file in the saver's folder", true, false},
        {"the saver's files in another user's folder", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir + "/" + c.name, stem = folder + "/exp";
        const std::string theirs = stem + "_PosICP.xf";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_NO_FATAL_FAILURE(write_earlier_set(stem));
        AsOrdinaryUser::own(folder);
        if (!c.folder_ours) {
            ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        }
        if (!c.file_ours) {
            ASSERT_EQ(chown(theirs.c_str(), 0, 0), 0);
        }
        ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
        ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
        const auto before = folder_state(folder);

        DialogScript dialogs;
        dialogs.choose(stem + ".zlb");
        set_enabled(g_save_button, true);
        Printed p = capture_output([] {
            AsOrdinaryUser user;
            save_results(0);
        });
        if (c.folder_ours || c.file_ours) {
            EXPECT_EQ(p.err, "");
            EXPECT_FALSE(g_save_button->enabled);
            vexlor_test::expect_stored_poses(stem);
            EXPECT_EQ(folder_state(folder).size(), before.size());
        } else {
            EXPECT_EQ(p.err,
                      "Error writing " + theirs + ": the folder lets only its owner replace it.\n");
            EXPECT_TRUE(g_save_button->enabled);
            EXPECT_EQ(folder_state(folder), before);
        }
    }
}

// Root saving over a user's set leaves the files the user's, so that the
// user can save over them again.
TEST_F(ResultFilesTest, ASaveKeepsTheOwnersOfTheEarlierFiles)
{
    if (geteuid() != 0 || !AsOrdinaryUser::possible())
        GTEST_SKIP() << "needs root, acting as the user nobody, to own files as another user";
    set_results();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir + "/runs", stem = folder + "/exp";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(write_earlier_set(stem));
    AsOrdinaryUser::own(folder);
    // Another group for one file, which root keeps too.
    const gid_t other_group = 4242;
    ASSERT_EQ(lchown((stem + "_PosICP.xf").c_str(), AsOrdinaryUser::kNobody, other_group), 0);
    for (const bool as_root : {true, false}) {
        SCOPED_TRACE(as_root ? "saved by root" : "saved again by the owner");
        DialogScript dialogs;
        dialogs.choose(stem + ".zlb");
        set_enabled(g_save_button, true);
        Printed p = capture_output([&] {
            std::optional<AsOrdinaryUser> user;
            if (!as_root)
                user.emplace();
            save_results(0);
        });
        EXPECT_EQ(p.err, "");
        EXPECT_FALSE(g_save_button->enabled);
        for (const char *suffix : kResultSuffixes) {
            struct stat st;
            ASSERT_EQ(lstat((stem + suffix).c_str(), &st), 0) << suffix;
            EXPECT_EQ(st.st_uid, AsOrdinaryUser::kNobody) << suffix;
            const gid_t group = std::string(suffix) == "_PosICP.xf" ? other_group
                                                                    : AsOrdinaryUser::kNobody;
            if (as_root) {
                EXPECT_EQ(st.st_gid, group) << suffix;
            }
        }
    }
}

// A name with nothing after its last '/' names no file of a set; the
// terminal's dialog takes it as typed.
TEST_F(ResultFilesTest, GrabarRefusesANameWithoutAFilePart)
{
    set_results();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    const std::set<std::string> before = files();
    DialogScript dialogs;
    dialogs.choose(dir + "/sub/");
    Printed p = grabar(dialogs);
    EXPECT_EQ(p.err, "No result set saved: " + dir + "/sub/ ends in '/', so it names no file.\n");
    EXPECT_TRUE(g_save_button->enabled);
    EXPECT_EQ(files(), before);
}

// The hidden temporaries of a program killed while saving are removed by
// the next save of the same files into that folder, and only those: names
// of exactly that form, of a file being saved, of a process that has ended.
TEST_F(ResultFilesTest, ASaveRemovesWhatAKilledSaveLeft)
{
    set_results();
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended);
    const std::string folder = dir + "/runs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::vector<std::string> removed = {".exp.zlb." + gone + ".0",
                                              ".exp_error.xls." + gone + ".17"};
    const std::vector<std::string> kept = {
        ".exp.zlb.1.0",              // a process that runs
        ".exp.zlb." + gone + ".x",   // not of that form
        ".exp.zlb." + gone,          // nor this
        "exp.zlb." + gone + ".0",    // nor this
        ".other.zlb." + gone + ".0", // not a file of the set
        ".exp_7.zlb." + gone + ".0", // nor this
    };
    for (const std::string &name : removed)
        ASSERT_TRUE(write_file(folder + "/" + name, "left\n"));
    for (const std::string &name : kept)
        ASSERT_TRUE(write_file(folder + "/" + name, "kept\n"));
    ASSERT_TRUE(write_result_set(folder + "/exp"));
    std::set<std::string> names(kept.begin(), kept.end());
    for (const char *suffix : kResultSuffixes)
        names.insert(std::string("exp") + suffix);
    EXPECT_EQ(vexlor_test::files_below(folder), names);
}

// After a failed reload a view holds no mesh: "Grabar" saves nothing, says
// why and stays, so that the set it would write (naming the unreadable
// file, with the old pair's results) never exists.
TEST_F(ResultFilesTest, GrabarWithoutBothMeshesSavesNothing)
{
    ASSERT_TRUE(write_file(dir + "/cut.ply", "ply\nformat binary_little_endian 1.0\nelement "
                                             "vertex 100\nproperty float x\nend_header\n\1\2"));
    const struct {
        const char *name;
        std::vector<int> reloads; // meshes (0 or 1) reloaded from the cut file
        std::string err;
    } cases[] = {
        {"mesh 1", {0}, "No result set saved: mesh 1 is not loaded.\n"},
        {"mesh 2", {1}, "No result set saved: mesh 2 is not loaded.\n"},
        {"both", {0, 1}, "No result set saved: meshes 1 and 2 are not loaded.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view1().clear();
        view2().clear();
        set_results();
        for (int which : c.reloads) {
            DialogScript dialogs;
            dialogs.choose(dir + "/cut.ply");
            capture_output([&] { EXPECT_FALSE(load_mesh(which)); });
        }
        ASSERT_EQ(view1().mesh == nullptr, c.reloads.front() == 0);
        const std::set<std::string> before = files();
        DialogScript dialogs;
        dialogs.choose(dir + "/exp.zlb");
        set_enabled(g_save_button, true);
        Printed p = capture_output([] { save_results(0); });
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(dialogs.shown(), 0);
        EXPECT_TRUE(g_save_button->enabled);
        EXPECT_EQ(files(), before);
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
        {"as written", "Archivos alineados:\n\n" + odd + "\nb c.ply\n\nError ICP:\t\t0.1\n", true,
         odd, "b c.ply"},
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

// The lines of an experiment file are paths: one longer than the longest
// path fails the load, and none is read past that bound, so a file without
// line ends, or a device that never ends, is not read on and on.
TEST(ExperimentPaths, ALineLongerThanAnyPathFailsTheLoad)
{
    const std::string dir = vexlor_test::temp_dir();
    const std::string head = "Archivos alineados:\n\n";
    const std::string longest(PATH_MAX - 1, 'p'); // PATH_MAX counts the closing zero
    const std::string endless = std::string(16 << 20, 'x');
    const struct {
        const char *name;
        std::string bytes;  // written to a file, unless device names one
        int too_long;       // the line that is too long, from 1; 0 for none
        std::string mesh1;  // when none is
        const char *device; // read this instead
    } cases[] = {
        {"the longest path", head + longest + "\nb.ply\n", 0, longest, nullptr},
        {"the longest path, CR LF", head + longest + "\r\nb.ply\r\n", 0, longest, nullptr},
        {"one more on line 3", head + longest + "p\nb.ply\n", 3, "", nullptr},
        {"one more on line 4, CR LF", head + "a.ply\r\n" + longest + "p\r\n", 4, "", nullptr},
        {"far more on line 1", endless + "\n\na.ply\nb.ply\n", 1, "", nullptr},
        {"no line end at all", endless, 1, "", nullptr},
        {"a long fifth line is not read", head + "a.ply\nb.ply\n" + endless, 0, "a.ply", nullptr},
        {"/dev/zero", "", 1, "", "/dev/zero"},
    };
    std::string not_run;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/stored.zlb";
        if (c.device) {
            path = c.device;
            if (access(path.c_str(), R_OK) != 0) {
                not_run += " " + path;
                continue;
            }
        } else {
            ASSERT_TRUE(write_file(path, c.bytes));
        }
        std::string m1 = "keep", m2 = "keep";
        bool ok = false;
        Printed p = capture_output([&] { ok = read_experiment_paths(path, m1, m2); });
        EXPECT_EQ(ok, c.too_long == 0);
        if (c.too_long) {
            EXPECT_EQ(p.err, path + ": line " + std::to_string(c.too_long) +
                                 " is longer than any path.\n");
            // (Compared whole: a failure should not print a line of 4096.)
            EXPECT_TRUE(m1 == "keep" && m2 == "keep") << m1.size() << " " << m2.size();
        } else {
            EXPECT_EQ(p.err, "");
            EXPECT_TRUE(m1 == c.mesh1) << m1.size();
            EXPECT_EQ(m2, "b.ply");
        }
    }
    if (!not_run.empty())
        GTEST_SKIP() << "not run, not here:" << not_run;
}

// [loading a stored experiment]

// The whole workbench as text, every number in full: the records, the
// generator of the feature-size estimate, both views (the mesh and its tree
// by address: the same objects must be back) and every control of the panel.
class StateText {
public:
    StateText() { out_.precision(17); }
    std::string str() const { return out_.str(); }

    // One line: the name, then the values.
    template <class... T>
    StateText &line(const std::string &name, const T &...values)
    {
        out_ << name << " =";
        (put(values), ...);
        out_ << "\n";
        return *this;
    }
    StateText &sphere(const char *name, const TriMesh::BoundingSphere &s)
    {
        return line(name, s.center, s.radius, s.valid);
    }
    StateText &camera(const std::string &name, const ViewCamera &c)
    {
        line(name + ".last", c.last_x, c.last_y, c.last_mode, c.last_time);
        line(name + ".light_dir", c.light_dir);
        line(name + ".spin", c.spinning, c.spin_center, c.spin_axis, c.spin_speed);
        line(name + ".lens", c.fov, c.pixel_scale, c.surface_depth, c.click_depth);
        return line(name + ".trackball", c.trackball_center[0], c.trackball_center[1],
                    c.trackball_size);
    }
    StateText &view(const std::string &name, const MeshView &v)
    {
        line(name + ".mesh", static_cast<const void *>(v.mesh),
             v.mesh ? v.mesh->vertices.size() : 0, static_cast<const void *>(v.kd));
        line(name + ".xf", v.xf);
        line(name + ".per_vertex", v.overlap.size(), v.sample_cdf.size(), v.ridges.marks.size(),
             v.color.significant_colors.size(), v.color.significant.size(),
             v.color.color_diffs.size());
        line(name + ".paths", v.path, v.xf_path, v.reload_path);
        line(name + ".color", v.color.mode, v.color.tolerance, v.color.last_tolerance);
        line(name + ".display", v.display.shown, v.display.shiny, v.display.lit,
             v.display.both_faces, v.display.wireframe);
        return line(name + ".feature_size", v.feature_size);
    }
    StateText &controls(const GLUI_Control &c, const std::string &indent = "")
    {
        line(indent + std::to_string(c.type) + " \"" + c.name + "\"",
             c.enabled ? "enabled" : "disabled", c.int_val, c.float_val, c.last_live_int,
             c.last_live_float);
        for (const GLUI_Control *child : c.children)
            controls(*child, indent + "  ");
        return *this;
    }

private:
    template <class T>
    void put(const T &v)
    {
        out_ << " " << v;
    }
    void put(const Vec3 &v) { out_ << " (" << v[0] << " " << v[1] << " " << v[2] << ")"; }
    void put(const Xform &xf)
    {
        for (int k = 0; k < 16; k++)
            out_ << " " << xf[k];
    }

    std::ostringstream out_;
};

std::string workbench_state(const GLUI &glui)
{
    const App &app = *g_app;
    const ViewRecord &v = *app.views;
    const DisplayOptions &o = *app.options;
    StateText t;
    t.sphere("scene_sphere", v.scene_sphere).sphere("sphere1", v.sphere1);
    t.sphere("sphere2", v.sphere2);
    t.line("view_xf", v.view_xf).line("upper_view_xf", v.upper_view_xf);
    t.line("lower_view_xf", v.lower_view_xf).line("initial_xf", v.initial_xf);
    t.line("icp_xf", v.icp_xf).line("color_icp_xf", v.color_icp_xf);
    t.camera("camera", v.camera).camera("upper_camera", v.upper_camera);
    t.camera("lower_camera", v.lower_camera).line("eye", v.eye);
    t.line("options", o.mark_mode, o.ridges, o.valleys, o.derivative_test, o.threshold,
           o.line_color, o.view_mode, o.move_mesh2, o.upper_pane_hit);
    t.line("app", app.position, app.mesh_count).line("g_sample_seed", g_sample_seed);
    t.view("view1", *app.experiment->view1).view("view2", *app.experiment->view2);
    return t.controls(*glui.main_panel).str();
}

class LoadExperimentTest : public ResultFilesTest {
protected:
    void SetUp() override
    {
        ResultFilesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The meshes of the stored experiments.
        ASSERT_TRUE(write_patch(dir + "/new1.ply", -1.0f, 0.4f, true, 16));
        ASSERT_TRUE(write_patch(dir + "/new2.ply", -0.4f, 1.0f, true, 14));
        std::unique_ptr<TriMesh> new1(TriMesh::read((dir + "/new1.ply").c_str()));
        ASSERT_TRUE(new1);
        new1_vertices = new1->vertices.size();
        poses[0] = rigid(4.0, Vec3(0, 1, 0), Vec3(0.125f, 0, 0));
        poses[1] = rigid(1.0, Vec3(0, 0, 1), Vec3(0, 0.0625f, 0));
        poses[2] = rigid(0.5, Vec3(1, 0, 0), Vec3(0, 0, 0.03125f));
    }
    // Other meshes in the views, read straight into them.
    void hold_other_meshes()
    {
        ASSERT_TRUE(write_patch(dir + "/old1.ply", -1.0f, 1.0f, true, 12));
        ASSERT_TRUE(write_patch(dir + "/old2.ply", -1.0f, 0.0f, true, 10));
        ASSERT_TRUE(view1().load(dir + "/old1.ply"));
        ASSERT_TRUE(view2().load(dir + "/old2.ply"));
        view2().xf = rigid(5.0, Vec3(1, 0, 0), Vec3(0, 0, 1));
    }
    // An experiment file for the two paths, with its three position files.
    std::string store(const std::string &name, const std::string &mesh1, const std::string &mesh2)
    {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(write_file(path, "Archivos alineados:\n\n" + mesh1 + "\n" + mesh2 +
                                         "\n\nError cometido en los test:\n\n"));
        const std::string stem = cut_before_last_dot(path);
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(poses[k].write(stem + kResultSuffixes[k + 1]));
        return path;
    }
    // "Cargar Ensayo" with the dialog answers already given.
    Printed cargar()
    {
        return capture_output([] { load_experiment_button(0); });
    }

    Xform poses[3];
    size_t new1_vertices = 0;
};

// Where "Cargar Ensayo" starts from: a workbench just started, or one that
// holds another experiment (its mesh 1 without colours, so that loading a
// coloured one changes the panel) that the user has looked at since.
enum class Start { fresh, holding_an_experiment };

void PrintTo(Start s, std::ostream *os)
{
    *os << (s == Start::fresh ? "fresh workbench" : "another experiment");
}

class FailedLoadExperiment : public LoadExperimentTest, public testing::WithParamInterface<Start> {
protected:
    void SetUp() override
    {
        LoadExperimentTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || GetParam() == Start::fresh)
            return;
        ASSERT_TRUE(write_patch(dir + "/held1.ply", -1.0f, 0.6f, false, 12));
        ASSERT_TRUE(write_patch(dir + "/held2.ply", -0.6f, 1.0f, true, 10));
        DialogScript dialogs;
        dialogs.choose(store("held.zlb", dir + "/held1.ply", dir + "/held2.ply"));
        ASSERT_EQ(cargar().out, "");
        // Looked at since: another position, the split view, mesh 1 unlit,
        // the view turned.
        app().position = 2;
        position_changed(0);
        app().options->view_mode = 1;
        view_mode_changed(0);
        view1().display.lit = 0;
        light_toggled(0);
        app().views->view_xf = rigid(20.0, Vec3(0, 1, 0), Vec3(0, 0, -9));
        GLUI_Master.sync_live_all();
    }
};

// Every way to fail says so and leaves the whole workbench as it was.
TEST_P(FailedLoadExperiment, LeavesTheWholeWorkbenchAsItWas)
{
    const std::string good = store("stored.zlb", dir + "/new1.ply", dir + "/new2.ply");
    const std::string no_dot = dir + "/stored";
    ASSERT_EQ(std::filesystem::copy_file(good, no_dot), true);
    const std::string short_file = dir + "/short.zlb";
    ASSERT_TRUE(write_file(short_file, "Archivos alineados:\n\n"));
    const std::string no_color_pose = store("nopose.zlb", dir + "/new1.ply", dir + "/new2.ply");
    ASSERT_EQ(unlink((dir + "/nopose_PosICPcolor.xf").c_str()), 0);
    const std::string missing1 = store("m1.zlb", dir + "/gone 1.ply", dir + "/new2.ply");
    const std::string missing2 = store("m2.zlb", dir + "/new1.ply", dir + "/gone 2.ply");
    const std::string bad = dir + "/bad.ply";
    ASSERT_TRUE(write_file(bad, "ply\nformat nonsense\n"));
    const std::string bad1 = store("bad1.zlb", bad, dir + "/new2.ply");
    const std::string bad2 = store("bad2.zlb", dir + "/new1.ply", bad);

    const std::string fail = "imposible cargar el ensayo almacenado\n";
    const std::string question = "\n\xC2\xBF"
                                 "Desea buscarlo manualmente?";
    const std::string box1 = "Imposible abrir el fichero: " + dir + "/gone 1.ply" + question;
    const std::string box2 = "Imposible abrir el fichero " + dir + "/gone 2.ply" + question;
    const struct {
        const char *name;
        std::vector<std::string> answers; // in turn: "Yes", "No" (or cancel), or a file chosen
        int shown;                        // dialogs and boxes shown
        std::string out;
        std::string box_text; // text of the second one shown, when it is a box
    } cases[] = {
        {"cancelled", {"No"}, 1, fail, ""},
        {"no experiment file", {dir + "/none.zlb"}, 1, fail, ""},
        {"too short", {short_file}, 1, fail, ""},
        {"name without a dot", {no_dot}, 1, fail, ""},
        {"position file missing", {no_color_pose}, 1, fail, ""},
        {"mesh 1 missing, declined",
         {missing1, "No"},
         2,
         "\nCancelado por el usuario" + fail,
         box1},
        {"mesh 1 missing, search cancelled", {missing1, "Yes", "No"}, 3, fail, box1},
        {"mesh 1 missing, unreadable one found", {missing1, "Yes", bad}, 3, fail, box1},
        {"mesh 1 unreadable", {bad1}, 1, fail, ""},
        {"mesh 2 missing, declined", {missing2, "No"}, 2, fail, box2},
        {"mesh 2 missing, search cancelled", {missing2, "Yes", "No"}, 3, fail, box2},
        {"mesh 2 missing, unreadable one found", {missing2, "Yes", bad}, 3, fail, box2},
        {"mesh 2 unreadable", {bad2}, 1, fail, ""},
    };
    const std::string before = workbench_state(*glui);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript dialogs;
        for (const std::string &a : c.answers) {
            if (a == "Yes")
                dialogs.yes();
            else if (a == "No")
                dialogs.cancel();
            else
                dialogs.choose(a);
        }
        Printed p = cargar();
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(dialogs.shown(), c.shown);
        if (!c.box_text.empty()) {
            EXPECT_EQ(dialogs.arg(2, "text"), c.box_text);
            EXPECT_EQ(dialogs.arg(2, "title"), "Error de lectura");
        }
        EXPECT_EQ(workbench_state(*glui), before);
    }
}

INSTANTIATE_TEST_SUITE_P(From, FailedLoadExperiment,
                         testing::Values(Start::fresh, Start::holding_an_experiment),
                         [](const testing::TestParamInfo<Start> &i) {
                             return std::string(i.param == Start::fresh ? "fresh_workbench"
                                                                        : "another_experiment");
                         });

// The stored poses back, the meshes from the stored paths whatever they hold.
TEST_F(LoadExperimentTest, LoadsTheMeshesAndShowsTheStoredPoses)
{
    const struct {
        const char *name;
        std::string mesh1, mesh2; // stored paths, relative to the test folder
    } cases[] = {
        {"plain", "new1.ply", "new2.ply"},
        {"blanks, quotes and shell characters", "my scans/it's \"1\" $(x) `id` ;|&<>*?.ply",
         "my scans/two  words.ply"},
        {"names the reader keeps for standard input", "-", "stl:-2.ply"},
    };
    ASSERT_NO_FATAL_FAILURE(hold_other_meshes());
    ASSERT_EQ(mkdir((dir + "/my scans").c_str(), 0755), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[from, to] :
             {std::make_pair("new1.ply", c.mesh1), std::make_pair("new2.ply", c.mesh2)})
            if (to != from)
                std::filesystem::copy_file(dir + "/" + from, dir + "/" + to);
        const std::string stored = store("stored.zlb", c.mesh1, c.mesh2);
        DialogScript dialogs;
        dialogs.choose(stored);
        app().position = 2;
        Printed p = cargar();
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(dialogs.shown(), 1);
        EXPECT_EQ(view1().path, c.mesh1);
        EXPECT_EQ(view2().path, c.mesh2);
        ASSERT_NE(view1().mesh, nullptr);
        ASSERT_NE(view2().mesh, nullptr);
        EXPECT_EQ(view1().mesh->vertices.size(), new1_vertices);
        const ViewRecord &v = *app().views;
        EXPECT_LT(max_difference(v.initial_xf, poses[0]), 1e-5);
        EXPECT_LT(max_difference(v.icp_xf, poses[1]), 1e-5);
        EXPECT_LT(max_difference(v.color_icp_xf, poses[2]), 1e-5);
        EXPECT_EQ(max_difference(view2().xf, v.initial_xf), 0.0);
        EXPECT_EQ(app().position, 0);
        EXPECT_TRUE(g_icp_position_radio->enabled);
        EXPECT_TRUE(g_color_icp_position_radio->enabled);
    }
}

TEST_F(LoadExperimentTest, AMissingMeshCanBeLookedFor)
{
    ASSERT_NO_FATAL_FAILURE(hold_other_meshes());
    const std::string stored = store("m1.zlb", dir + "/gone.ply", dir + "/new2.ply");
    DialogScript dialogs;
    dialogs.choose(stored);
    dialogs.yes();
    dialogs.choose(dir + "/new1.ply");
    Printed p = cargar();
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(dialogs.shown(), 3);
    EXPECT_EQ(view1().path, dir + "/new1.ply");
    EXPECT_EQ(view2().path, dir + "/new2.ply");
}

// Saved with "Grabar" and loaded back, on a real coloured scan.
TEST_F(LoadExperimentTest, RealMeshSavedAndLoadedBack)
{
    VEXLOR_SHARED_OR_SKIP(scan, "meshes/ply/open3d_color.ply");
    const std::string copy = dir + "/my scans/color patch.ply";
    ASSERT_EQ(mkdir((dir + "/my scans").c_str(), 0755), 0);
    std::filesystem::copy_file(scan, copy);
    ASSERT_TRUE(view1().load(copy));
    ASSERT_TRUE(view2().load(copy));
    const size_t vertices = view1().mesh->vertices.size();
    set_results();
    view1().path = view2().path = copy;
    {
        DialogScript dialogs;
        dialogs.choose(dir + "/my scans/run 1.zlb");
        grabar(dialogs);
    }
    view1().clear();
    view2().clear();
    DialogScript dialogs;
    dialogs.choose(dir + "/my scans/run 1.zlb");
    Printed p = cargar();
    EXPECT_EQ(p.out, "");
    ASSERT_NE(view2().mesh, nullptr);
    EXPECT_EQ(view2().mesh->vertices.size(), vertices);
    EXPECT_EQ(view1().path, copy);
    EXPECT_LT(max_difference(view2().xf, rigid(10.0, Vec3(0, 0, 1), Vec3(0.5f, 0, 0))), 1e-5);
}

} // namespace
