// "Grabar" in the real program when things go wrong: after a reload that
// failed, over an earlier set when the disk fills up part-way, and with a
// FIFO in place of a set file.  The user's earlier results must survive, no
// set that cannot be loaded back may appear, and the window must go on
// answering.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>

#include "io_support.h"
#include "mesh/xform.h"
#include "workbench_program_test.h"

namespace {

using vexlor_test::folder_state;
using vexlor_test::kResultSuffixes;
using vexlor_test::Look;
using vexlor_test::read_file;
using vexlor_test::wait_for;
using vexlor_test::WorkbenchProgramTest;
using vexlor_test::write_file;

class SaveSetsTest : public WorkbenchProgramTest {
protected:
    // The sample pair loaded and aligned both ways: "Grabar" is usable.
    void load_and_align()
    {
        press_with_answer("Malla 1", part1);
        press_with_answer("Malla 2", part2);
        ASSERT_TRUE(looks("ICP_Color", Look::enabled)) << program.outputs();
        press("ICP");
        ASSERT_TRUE(alignment_succeeded(1)) << program.outputs();
        press("ICP_Color");
        ASSERT_TRUE(alignment_succeeded(2)) << program.outputs();
        ASSERT_TRUE(looks("Grabar", Look::enabled)) << program.outputs();
    }

    const std::string part1 = VEXLOR_SAMPLE_DIR "/part1.ply",
                      part2 = VEXLOR_SAMPLE_DIR "/part2.ply";
};

TEST_F(SaveSetsTest, AfterAFailedReloadGrabarSavesNothingAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(load_and_align());
    // Mesh 1 reloaded from a copy cut short: the load fails, the view is
    // left empty.
    const std::string whole = read_file(part1), cut = program.dir + "/cut part1.ply";
    ASSERT_TRUE(write_file(cut, whole.substr(0, whole.size() / 2)));
    press_with_answer("Malla 1", cut);
    ASSERT_TRUE(program.stdout_has("Imposible cargar la malla seleccionada\n"))
        << program.outputs();

    auto before = folder_state(program.dir);
    const size_t dialogs = program.dialogs().size();
    press("Grabar");
    EXPECT_TRUE(wait_for(
        [&] { return program.stderr_count("No result set saved: mesh 1 is not loaded.\n") == 1; },
        120.0))
        << program.outputs();
    // The alignments and the experiment answer as without a mesh.
    press("ICP");
    EXPECT_TRUE(wait_for([&] { return program.stderr_count("ICP failed\n") == 1; }, 120.0))
        << program.outputs();
    press("Aleatorio");
    EXPECT_TRUE(program.stdout_has("Imposible realizar ensayo\n")) << program.outputs();

    // No dialog, no file: nothing names the unreadable mesh.  "Grabar"
    // stays for when the mesh is back.
    EXPECT_EQ(program.dialogs().size(), dialogs);
    auto after = folder_state(program.dir);
    for (auto *state : {&before, &after})
        for (const char *own : {"answers", "answers.log", "stderr.txt"})
            state->erase(own);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(looks("Grabar", Look::enabled));
    EXPECT_TRUE(program.running());
}

TEST_F(SaveSetsTest, AGrabarThatFailsPartWayKeepsTheEarlierSet)
{
    ASSERT_NO_FATAL_FAILURE(load_and_align());
    // An earlier set, as saved before from other results.
    const std::string folder = program.dir + "/runs", stem = folder + "/exp";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char *suffix : kResultSuffixes)
        ASSERT_TRUE(write_file(stem + suffix, std::string("earlier ") + suffix + "\n"));

    // The error table's disk is full: the set fails once the other files
    // are written.
    const std::string table = stem + "_error.xls";
    ASSERT_EQ(unlink(table.c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", table.c_str()), 0);
    auto before = folder_state(folder);
    press_with_answer("Grabar", stem + ".zlb");
    EXPECT_TRUE(wait_for(
        [&] {
            return program.stderr_count("fclose: No space left on device\nError writing " + table +
                                        ".\n") == 1;
        },
        120.0))
        << program.outputs();
    EXPECT_EQ(folder_state(folder), before);
    EXPECT_TRUE(looks("Grabar", Look::enabled));

    // Files of the program limited in size, as a nearly full disk: the
    // table is the one that does not fit.  The program's messages cannot be
    // written then either; a dialog cancelled next shows that the save has
    // ended.
    ASSERT_EQ(unlink(table.c_str()), 0);
    ASSERT_TRUE(write_file(table, "earlier table\n"));
    before = folder_state(folder);
    const rlim_t limit = 1024;
    struct rlimit small = {limit, RLIM_INFINITY}, none = {RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(prlimit(program.pid(), RLIMIT_FSIZE, &small, nullptr), 0);
    press_with_answer("Grabar", stem + ".zlb");
    press_with_answer("Cargar Ensayo", "cancel");
    EXPECT_TRUE(program.stdout_has("imposible cargar el ensayo almacenado\n")) << program.outputs();
    ASSERT_EQ(prlimit(program.pid(), RLIMIT_FSIZE, &none, nullptr), 0);
    EXPECT_TRUE(program.running()) << "the program did not outlive the file-size limit";
    EXPECT_EQ(folder_state(folder), before);

    // With room again, the same "Grabar" replaces the whole set.
    press_with_answer("Grabar", stem + ".zlb");
    EXPECT_TRUE(looks("Grabar", Look::disabled)) << program.outputs();
    EXPECT_EQ(read_file(stem + ".zlb").rfind("Archivos alineados:\n\n" + part1 + "\n" + part2, 0),
              0u);
    std::set<std::string> names;
    for (const auto &[name, state] : folder_state(folder)) {
        names.insert(name);
        const size_t size = state.size() - state.find(' ') - 1;
        if (name == "exp_error.xls")
            EXPECT_GT(size, limit) << "the limit stopped no file";
        else
            EXPECT_LT(size, limit) << name << ": the limit stopped another file first";
    }
    std::set<std::string> expected;
    for (const char *suffix : kResultSuffixes)
        expected.insert(std::string("exp") + suffix);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(program.running());
}

// A FIFO in place of a position file, read by another program: the save
// writes the position into it once, the reader gets it whole and ends, and
// the window goes on answering.  No hidden temporary is left beside the set.
TEST_F(SaveSetsTest, AFifoInPlaceOfASetFileIsWrittenOnceAndTheWindowAnswers)
{
    ASSERT_NO_FATAL_FAILURE(load_and_align());
    const std::string folder = program.dir + "/d", stem = folder + "/s";
    const std::string fifo = stem + "_PosICP.xf", read_back = program.dir + "/read back.xf";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader, as `cat fifo >"read back.xf"`, but with the FIFO open
    // before it says it is ready: what it reads until the writer closes.
    const std::string ready = program.dir + "/reader ready";
    const pid_t reader = fork();
    if (reader == 0) {
        const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const int out = open(read_back.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || close(open(ready.c_str(), O_WRONLY | O_CREAT, 0644)) != 0)
            _exit(126);
        char buffer[4096];
        for (;;) {
            pollfd p = {in, POLLIN, 0};
            if (poll(&p, 1, -1) < 0)
                _exit(125);
            const ssize_t n = read(in, buffer, sizeof buffer);
            if (n > 0 && write(out, buffer, size_t(n)) != n)
                _exit(124);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                _exit(0);
        }
    }
    ASSERT_GT(reader, 0);
    ASSERT_TRUE(wait_for([&] { return access(ready.c_str(), F_OK) == 0; }, 60.0));
    // Each open of the FIFO from here on, by its writer: a second open for
    // writing would find its reader gone, and wait for ever.  (Closes are
    // watched too, so that two opens are never told as one.)
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(inotify_add_watch(opens, fifo.c_str(), IN_OPEN | IN_CLOSE), 0);

    press_with_answer("Grabar", stem + ".zlb");
    // The window answers: a dialog cancelled next is seen to end.
    program.answer("cancel");
    press("Cargar Ensayo");
    EXPECT_TRUE(program.stdout_has("imposible cargar el ensayo almacenado\n", 60.0))
        << "the window did not answer after \"Grabar\"" << program.outputs();
    EXPECT_TRUE(looks("Grabar", Look::disabled)) << program.outputs();

    int status = -1;
    const bool ended = wait_for([&] { return waitpid(reader, &status, WNOHANG) == reader; }, 60.0);
    if (!ended) {
        kill(reader, SIGKILL);
        waitpid(reader, &status, 0);
    }
    EXPECT_TRUE(ended) << "the reader of the FIFO never saw its end";
    // A watch on the FIFO itself names no file: every event is one record.
    int opened = 0;
    inotify_event events[64];
    for (ssize_t n; (n = read(opens, events, sizeof events)) > 0;)
        for (ssize_t k = 0; k < n / ssize_t(sizeof(inotify_event)); k++)
            opened += (events[k].mask & IN_OPEN) != 0;
    close(opens);
    EXPECT_EQ(opened, 1) << "times the FIFO was opened for writing";
    Xform pose;
    EXPECT_TRUE(pose.read(read_back)) << "the FIFO did not get the position:\n"
                                      << read_file(read_back);
    std::set<std::string> names, expected;
    for (const auto &entry : folder_state(folder))
        names.insert(entry.first);
    for (const char *suffix : kResultSuffixes)
        expected.insert(std::string("s") + suffix);
    EXPECT_EQ(names, expected) << program.outputs();
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
