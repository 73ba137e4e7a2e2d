// The program when its console has gone: standard output or standard error
// (or both) a pipe whose reader has closed, as after `vexlor | head -1`.
// What would be written there is dropped; the session goes on, its results
// are saved and it ends as the user asks, never by SIGPIPE.
#include <sys/stat.h>

#include "workbench_fixture.h"
#include "workbench_program_test.h"

namespace {

using vexlor_test::Look;
using vexlor_test::read_file;
using vexlor_test::wait_for;

struct Gone {
    const char *name;
    bool out, err;
};

void PrintTo(const Gone &g, std::ostream *out) { *out << g.name; }

class ConsoleGone : public vexlor_test::WorkbenchProgramTest,
                    public ::testing::WithParamInterface<Gone> {
protected:
    void SetUp() override
    {
        program.stdout_gone = GetParam().out;
        program.stderr_gone = GetParam().err;
        // A window of a program that ended is no error of the test's: the
        // checks below say that it ended.
        saved_handler = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        WorkbenchProgramTest::SetUp();
    }
    void TearDown() override { XSetErrorHandler(saved_handler); }

    bool exists(const std::string &path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // Waits for path to appear (with no console, files are what shows).
    bool appears(const std::string &path)
    {
        return wait_for([&] { return exists(path) || !program.running(); }, 300.0) && exists(path);
    }

    XErrorHandler saved_handler = nullptr;
};

TEST_P(ConsoleGone, TheSessionGoesOnAndEndsAsAsked)
{
    // Two small overlapping coloured parts, so that the random experiment's
    // hundred trials take seconds; the second one displaced by its pose.
    const std::string mesh1 = program.dir + "/m1.ply", mesh2 = program.dir + "/m2.ply";
    const Xform start = align_test::rigid(4.0, Vec3(0, 0, 1), Vec3(0.05f, 0, 0));
    ASSERT_TRUE(vexlor_test::write_patch(mesh1, -1.0f, 0.4f, true, 20));
    ASSERT_TRUE(vexlor_test::write_patch(mesh2, -0.4f, 1.0f, true, 20, &start));

    // Loading prints its progress and an alignment its result on standard
    // error.
    press_with_answer("Malla 1", mesh1);
    press_with_answer("Malla 2", mesh2);
    ASSERT_TRUE(looks("ICP", Look::enabled)) << "not loaded; running: " << program.running();
    const std::string dump = program.dir + "/prueba.xf";
    press("ICP");
    ASSERT_TRUE(appears(dump)) << "no pose dump after ICP; running: " << program.running();
    unlink(dump.c_str());
    press("ICP_Color");
    ASSERT_TRUE(appears(dump)) << "no pose dump after ICP_Color; running: " << program.running();
    ASSERT_TRUE(looks("Grabar", Look::enabled));

    const std::string stem = program.dir + "/exp";
    press_with_answer("Grabar", stem + ".zlb");
    for (const char *suffix : {".zlb", "_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf"})
        EXPECT_TRUE(appears(stem + suffix)) << suffix << "; running: " << program.running();

    // The random experiment prints a few lines a trial on standard output,
    // enough to fill its buffer.  Standard error is written from the first
    // load on, so the steps above have tried it already.
    if (!GetParam().err) {
        const std::string log = program.dir + "/trials.txt";
        press_with_answer("Aleatorio", log);
        auto complete = [&] {
            const std::string text = read_file(log);
            const size_t at = text.find("S\xF3lo normal: ");
            return at != std::string::npos && text.find('\n', at) != std::string::npos;
        };
        EXPECT_TRUE(wait_for([&] { return complete() || !program.running(); }, 1200.0) &&
                    complete())
            << "the trial log is not complete; running: " << program.running();
        EXPECT_TRUE(appears(program.dir + "/trials_100_error.xls"));
    }

    EXPECT_TRUE(exit_with("Yes"));
    EXPECT_EQ(program.wait_exit(120.0), 0) << "ended by a signal, or still running";
}

INSTANTIATE_TEST_SUITE_P(Streams, ConsoleGone,
                         ::testing::Values(Gone{"StandardOutput", true, false},
                                           Gone{"StandardError", false, true},
                                           Gone{"Both", true, true}),
                         [](const ::testing::TestParamInfo<Gone> &p) { return p.param.name; });

} // namespace
