// The program when its X display goes away: the real vexlor on an X server
// of the test's own, which the test stops while the program is idle, waits
// for a dialog or runs the random experiment.  The program must end within
// seconds with one line and status 1, having kept what it wrote; before,
// it hung for ever inside its exit handlers.
#include <sys/stat.h>

#include <memory>
#include <set>

#include "app/result_files.h"
#include "io_support.h"
#include "trial_log.h"
#include "workbench_program.h"

namespace {

using vexlor_test::Desktop;
using vexlor_test::LogLine;
using vexlor_test::PanelMap;
using vexlor_test::parse_log_line;
using vexlor_test::Program;
using vexlor_test::wait_for;
using vexlor_test::XServer;

// How long the program may take to end once its display has gone: a
// dialog's wait looks four times a second; the random experiment looks
// between trials, and one trial on the sample pair takes under a second
// (a few under the sanitizers).  Before, the program never ended.
const double end_seconds = 60.0;

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class DisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel's layout needs GLUT's fonts in this process.
        VEXLOR_GLUT_OR_SKIP();
        map = std::make_unique<PanelMap>();
        ASSERT_TRUE(server.start()) << "cannot start Xvfb for a display of the test's own";
        program.display = server.name();
    }

    // Starts the program and waits until its window shows the docked panel.
    void start_program()
    {
        ASSERT_TRUE(program.start());
        Desktop screen(server.name());
        ASSERT_TRUE(wait_for(
            [&] {
                Window top = screen.find_top("Zelbin's ICP");
                Window panel = top ? screen.right_child(top) : 0;
                Desktop::Geometry p = screen.geometry(panel);
                panel_x = p.x;
                panel_y = p.y;
                return panel && p.width == map->width();
            },
            120.0))
            << "the window did not open with its panel docked" << program.outputs();
    }

    // Clicks the button labelled label; with an answer for the dialog it
    // opens, waits until the dialog has been shown.
    void press(const std::string &label, const std::string &answer = "")
    {
        const GLUI_Control *c = map->find(GLUI_CONTROL_BUTTON, label);
        ASSERT_NE(c, nullptr) << label;
        const size_t before = program.dialogs().size();
        if (!answer.empty())
            program.answer(answer);
        int x, y;
        PanelMap::click_point(c, &x, &y);
        Desktop(server.name()).click(panel_x + x, panel_y + y);
        if (!answer.empty()) {
            ASSERT_TRUE(wait_for([&] { return program.dialogs().size() > before; }, 120.0))
                << "no dialog after " << label << program.outputs();
        }
    }

    // Stops the server and expects the program to end as it should.
    void lose_display()
    {
        server.stop();
        EXPECT_EQ(program.wait_exit(end_seconds), 1)
            << "the program did not end with status 1 once its display was gone"
            << program.outputs();
        const std::string err = program.stderr_text();
        EXPECT_EQ(vexlor_test::count_of(err, "lost the X display"), 1) << program.outputs();
        EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), lost_line())
            << program.outputs();
    }
    // The one line the loss brings, last on standard error.
    std::string lost_line() const
    {
        return "vexlor: lost the X display \"" + program.display + "\"\n";
    }

    XServer server;
    Program program;
    std::unique_ptr<PanelMap> map;
    int panel_x = 0, panel_y = 0;
};

// What the program is doing when the display goes.
enum class Doing { idle, real_file_dialog, real_experiment_dialog, dialog_outliving_display };

const char *name_of(Doing doing)
{
    switch (doing) {
    case Doing::idle:
        return "Idle";
    case Doing::real_file_dialog:
        return "RealFileDialog";
    case Doing::real_experiment_dialog:
        return "RealExperimentDialog";
    default:
        return "DialogOutlivingDisplay";
    }
}

void PrintTo(Doing doing, std::ostream *out) { *out << name_of(doing); }

class DisplayLostWhile : public DisplayLossTest, public ::testing::WithParamInterface<Doing> {};

TEST_P(DisplayLostWhile, EndsWithOneLineAndStatus1)
{
    const Doing doing = GetParam();
    const bool real = doing == Doing::real_file_dialog || doing == Doing::real_experiment_dialog;
    if (real) {
        if (access("/usr/bin/zenity", X_OK) != 0)
            GTEST_SKIP() << "no /usr/bin/zenity (scripts/setup.sh installs it)";
        program.stand_in_zenity = false;
    }
    start_program();
    if (HasFatalFailure())
        return;
    if (real) {
        // zenity ends with its display; its cancel is not the user's.
        press(doing == Doing::real_file_dialog ? " Malla 1 " : "Cargar Ensayo");
        Desktop screen(server.name());
        ASSERT_TRUE(wait_for([&] { return screen.find_top("Abrir") != 0; }, 120.0))
            << "zenity's file chooser did not open" << program.outputs();
    } else if (doing == Doing::dialog_outliving_display) {
        press(" Malla 1 ", "hold");
    }
    lose_display();
    // Nothing else: no message of Xlib's, nor of freeglut's, nor of a
    // cancelled dialog.
    EXPECT_EQ(program.stderr_text(), lost_line());
    EXPECT_EQ(program.stdout_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayLostWhile,
                         ::testing::Values(Doing::idle, Doing::real_file_dialog,
                                           Doing::real_experiment_dialog,
                                           Doing::dialog_outliving_display),
                         [](const ::testing::TestParamInfo<Doing> &p) { return name_of(p.param); });

// Lost while "Aleatorio" runs: the program ends between two trials, its
// log holds a line for every trial done, and every trial's set is whole.
TEST_F(DisplayLossTest, EndsBetweenTrialsOfTheRandomExperimentKeepingWhatItWrote)
{
    std::string sample1, sample2;
    ASSERT_TRUE(read_experiment_paths(VEXLOR_SAMPLE_EXPERIMENT, sample1, sample2));
    start_program();
    if (HasFatalFailure())
        return;
    press("Cargar Ensayo", VEXLOR_SAMPLE_EXPERIMENT);
    const std::string log = program.dir + "/trials.txt";
    press("Aleatorio", log);
    ASSERT_TRUE(program.stdout_has("Ensayo 1\n", 600.0))
        << "the first trial did not end" << program.outputs();
    ASSERT_TRUE(exists(program.dir + "/trials_1_error.xls")) << program.outputs();
    lose_display();

    // The trials done, by their sets: each has all five files (below).
    int done = 0;
    while (exists(program.dir + "/trials_" + std::to_string(done + 1) + ".zlb"))
        done++;
    ASSERT_GE(done, 1) << program.outputs();
    ASSERT_LT(done, 100) << "the experiment ran to its end" << program.outputs();

    const std::vector<std::string> lines = Program::lines_of(vexlor_test::read_file(log));
    ASSERT_EQ(lines.size(), size_t(done)) << "the log lost lines that were not flushed";
    std::set<std::string> expected = {"trials.txt"};
    for (int i = 1; i <= done; ++i) {
        SCOPED_TRACE("trial " + std::to_string(i));
        LogLine l;
        EXPECT_TRUE(parse_log_line(lines[size_t(i - 1)], l)) << lines[size_t(i - 1)];
        EXPECT_EQ(l.trial, i);
        const std::string stem = program.dir + "/trials_" + std::to_string(i);
        std::string mesh1, mesh2;
        EXPECT_TRUE(read_experiment_paths(stem + ".zlb", mesh1, mesh2));
        EXPECT_EQ(mesh1, sample1);
        EXPECT_EQ(mesh2, sample2);
        for (const char *suffix : {"_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf"}) {
            Xform xf;
            EXPECT_TRUE(xf.read(stem + suffix)) << suffix;
        }
        EXPECT_NE(vexlor_test::read_file(stem + "_error.xls").find('\n'), std::string::npos);
        for (const char *suffix :
             {".zlb", "_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf", "_error.xls"})
            expected.insert("trials_" + std::to_string(i) + suffix);
    }
    // Nothing of a trial after those, nor anything half written.
    std::set<std::string> trials;
    for (const std::string &name : vexlor_test::files_below(program.dir))
        if (name.find("trials") != std::string::npos)
            trials.insert(name);
    EXPECT_EQ(trials, expected);
}

} // namespace
