// The workbench program end to end, as a user meets it: the real vexlor,
// pressed with real X input at the places of its controls, its dialogs
// answered by a stand-in zenity, and what the user sees and keeps checked:
// the notices, the result lines, the files written, the window's pixels and
// the look of each control (enabled or greyed).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "trial_log.h"
#include "workbench_fixture.h"
#include "workbench_program.h"
#include "workbench_program_test.h"

namespace {

using vexlor_test::CountBounds;
using vexlor_test::Desktop;
using vexlor_test::Image;
using vexlor_test::judged_good;
using vexlor_test::LogLine;
using vexlor_test::PanelMap;
using vexlor_test::parse_log_line;
using vexlor_test::Program;
using vexlor_test::Rgb;
using vexlor_test::run_moved;
using vexlor_test::wait_for;
using vexlor_test::WorkbenchProgramTest;

using Names = vexlor_test::Names;

Names operator+(Names a, const Names &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

Names operator-(Names a, const Names &b)
{
    for (const std::string &n : b)
        a.erase(n);
    return a;
}

// What the panel offers right after start-up.
const Names at_start = {"[Cargar Ficheros]", "Malla 1", "[Vistas]",  "Centrar",
                        "Cargar Ensayo",     "[ICP]",   "Aleatorio", "SALIR"};

// The controls a coloured mesh 1 brings.
const Names with_mesh1 = {"Malla 2",
                          "[Apariencia Malla1]",
                          "Brillo/1",
                          "Luz/1",
                          "Ver ambas caras/1",
                          "Ver mallado/1",
                          "(Color blanco)/1",
                          "(Color real)/1",
                          "(Color Significativo)/1",
                          "tolerancia/1",
                          "[Geometria]",
                          "Crestas",
                          "Valles",
                          "Umbral"};

// The controls a mesh 2 without colours brings (superimposed view).
const Names with_plain_mesh2 = {"(Superpuestas)",
                                "(Separadas)",
                                "Mover malla2",
                                "[Apariencia Malla2]",
                                "Brillo/2",
                                "Luz/2",
                                "Ver ambas caras/2",
                                "Ver mallado/2",
                                "(Color blanco)/2",
                                "tolerancia/2",
                                "(INICIAL)",
                                "ICP",
                                "Reset"};

// And what colours on both meshes add.
const Names with_colours = {"(Color real)/2", "(Color Significativo)/2", "ICP_Color", "Aleatorio"};

// Pixels of the 3D view that are not the white background.
bool is_drawn(Rgb c) { return !(c.r == 255 && c.g == 255 && c.b == 255) && c.r >= 0; }
// Shaded white (the "Color blanco" mesh: its channels within a few steps
// of each other under the lights) and coloured (the scan's colours).
int spread(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
bool is_shaded_white(Rgb c) { return is_drawn(c) && c.r > 0 && spread(c) <= 6; }
bool is_coloured(Rgb c) { return is_drawn(c) && spread(c) >= 12; }

// The 16 numbers of a transform file.
std::vector<double> numbers_of(const std::string &path)
{
    std::istringstream in(vexlor_test::read_file(path));
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// The value after the last "ICP succeeded - distance = " of a text.
std::string last_distance(const std::string &text)
{
    const std::string key = "ICP succeeded - distance = ";
    size_t at = text.rfind(key);
    if (at == std::string::npos)
        return "";
    size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end - at - key.size());
}

TEST_F(WorkbenchProgramTest, OpensItsWindowWithThePanelDockedAndOnlyTheFirstStepsUsable)
{
    Desktop::Geometry w = screen.geometry(top), p = screen.geometry(panel);
    EXPECT_EQ(w.width, 1024);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.x, 50);
    EXPECT_EQ(w.y, 50);
    EXPECT_EQ(p.width, map->width());
    EXPECT_EQ(p.height, 900);
    EXPECT_EQ(p.x, w.x + w.width - map->width());
    expect_usable(at_start, "at start");
    Image view = view_image();
    EXPECT_EQ(view.count(0, 0, view.width, view.height, is_drawn), 0) << "the view is not blank";

    // What the first steps say when there is nothing to work on.
    struct Step {
        const char *control, *answer, *notice;
        bool dialog;
    } steps[] = {
        {"Malla 1", "cancel", "Imposible cargar la malla seleccionada\n", true},
        {"Cargar Ensayo", "cancel", "imposible cargar el ensayo almacenado\n", true},
        {"Aleatorio", "", "Imposible realizar ensayo\n", false},
        {"Centrar", "", "", false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.control);
        size_t dialogs = program.dialogs().size();
        if (s.dialog)
            press_with_answer(s.control, s.answer);
        else
            press(s.control);
        if (*s.notice) {
            EXPECT_TRUE(program.stdout_has(s.notice)) << program.outputs();
        }
        EXPECT_EQ(program.dialogs().size(), dialogs + (s.dialog ? 1 : 0));
    }
    expect_usable(at_start, "after the first steps");

    // "SALIR" asks; No keeps the program running (it asks again on the next
    // press), Yes ends it with status 0.
    EXPECT_TRUE(exit_with("No"));
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(exit_with("Yes"));
    EXPECT_EQ(program.wait_exit(120.0), 0) << program.outputs();
}

TEST_F(WorkbenchProgramTest, ClosingTheWindowEndsTheProgramWithStatusZeroAndNoQuestion)
{
    expect_usable(at_start, "at start");
    screen.close_window(top);
    EXPECT_EQ(program.wait_exit(120.0), 0) << program.outputs();
    EXPECT_TRUE(program.dialogs().empty());
}

TEST_F(WorkbenchProgramTest, LoadsAlignsSavesAndLoadsBackTheSamplePair)
{
    VEXLOR_SHARED_OR_SKIP(plain, "meshes/ply/opencv_bunny.ply");
    const std::string part1 = VEXLOR_SAMPLE_DIR "/part1.ply",
                      part2 = VEXLOR_SAMPLE_DIR "/part2.ply";

    press_with_answer("Malla 1", part1);
    expect_usable(at_start + with_mesh1, "mesh 1 loaded");
    Image one;
    EXPECT_TRUE(wait_for(
        [&] {
            one = view_image();
            return one.count(0, 0, one.width, one.height, is_drawn) > 5000;
        },
        120.0))
        << "mesh 1 is not drawn" << program.outputs();

    // A mesh 2 without colours keeps its colour radios and the colour
    // alignments off; a coloured one brings them.
    press_with_answer("Malla 2", plain);
    expect_usable(at_start + with_mesh1 + with_plain_mesh2 - Names{"Aleatorio"},
                  "mesh 2 without colours");
    press_with_answer("Malla 2", part2);
    const Names both = at_start + with_mesh1 + with_plain_mesh2 + with_colours;
    expect_usable(both, "coloured mesh 2");
    EXPECT_EQ(program.stdout_text().find("Imposible"), std::string::npos) << program.outputs();

    // "Luz" off greys "Brillo" of that mesh, and on again brings it back.
    press("Luz/1");
    expect_usable(both - Names{"Brillo/1"}, "mesh 1 unlit");
    press("Luz/1");
    expect_usable(both, "mesh 1 lit again");

    // Superimposed: mesh 1 in white and mesh 2 in its colours, both seen.
    Image before = view_image();
    press("(Color blanco)/1");
    Image superimposed = view_changed_from(before);
    const int w = superimposed.width, h = superimposed.height;
    EXPECT_GT(superimposed.count(0, 0, w, h, is_shaded_white), 20000);
    EXPECT_GT(superimposed.count(0, 0, w, h, is_coloured), 20000);
    // A drag turns the view; a wheel notch (a press and a release of one
    // wheel button) brings it closer.
    screen.drag(screen.geometry(top).x + w / 2, screen.geometry(top).y + h / 2, 120, 40);
    Image dragged = view_changed_from(superimposed);
    screen.button(4, true);
    screen.button(4, false);
    view_changed_from(dragged);

    // Split: mesh 1 alone in the upper pane, mesh 2 alone in the lower one.
    before = view_image();
    press("(Separadas)");
    expect_usable(both - Names{"Mover malla2"}, "split view");
    Image split = view_changed_from(before);
    // (A few edge pixels of the coloured mesh come out nearly grey.)
    const int upper_white = split.count(0, 0, w, h / 2 - 2, is_shaded_white),
              lower_coloured = split.count(0, h / 2 + 2, w, h, is_coloured);
    EXPECT_GT(upper_white, 20000);
    EXPECT_LT(split.count(0, 0, w, h / 2 - 2, is_coloured), upper_white / 100);
    EXPECT_GT(lower_coloured, 20000);
    EXPECT_LT(split.count(0, h / 2 + 2, w, h, is_shaded_white), lower_coloured / 100);
    press("(Superpuestas)");
    expect_usable(both, "superimposed again");

    // Both alignments; "Grabar" comes once both have succeeded.
    press("ICP");
    ASSERT_TRUE(alignment_succeeded(1)) << program.outputs();
    const std::string icp_distance = last_distance(program.stderr_text());
    expect_usable(both + Names{"(ICP)"}, "after ICP");
    press("ICP_Color");
    ASSERT_TRUE(alignment_succeeded(2)) << program.outputs();
    const std::string color_distance = last_distance(program.stderr_text());
    const Names aligned = both + Names{"(ICP)", "(ICP_COLOR)"};
    expect_usable(aligned + Names{"Grabar"}, "after ICP_Color");
    EXPECT_EQ(numbers_of(program.dir + "/prueba.xf").size(), 16u) << "no pose dump";

    // "Grabar": the set of result files under the chosen name.
    press_with_answer("Grabar", program.dir + "/exp.zlb");
    expect_usable(aligned, "saved");
    EXPECT_NE(program.dialogs().back().find("--save"), std::string::npos);
    const std::string stem = program.dir + "/exp";
    EXPECT_EQ(vexlor_test::read_file(stem + ".zlb"),
              "Archivos alineados:\n\n" + part1 + "\n" + part2 +
                  "\n\nError cometido en los test:\n\nError ICP:\t\t" + icp_distance +
                  "\nError ICP Color:\t" + color_distance + "\n");
    for (const char *pose : {"_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf"})
        EXPECT_EQ(numbers_of(stem + pose).size(), 16u) << pose;
    std::vector<std::string> table = Program::lines_of(vexlor_test::read_file(stem + "_error.xls"));
    ASSERT_GE(table.size(), 2u);
    EXPECT_EQ(table[0], "Iteraci\xF3n\tError ICP:\tIteraciones ICP:\tError ICP_Color:\t"
                        "Iteraciones ICP_Color:\tError Real ICP:\tError Real ICP_Color:");
    for (size_t i = 1; i < table.size(); ++i) {
        SCOPED_TRACE(table[i]);
        EXPECT_EQ(table[i].rfind(std::to_string(i - 1) + "\t", 0), 0u);
        EXPECT_EQ(vexlor_test::count_of(table[i], "\t"), 6);
    }

    // Back from the stored experiment: the stored poses return.  A new ICP
    // run from them, saved again, keeps the stored start and colour poses.
    press_with_answer("Cargar Ensayo", stem + ".zlb");
    expect_usable(aligned, "experiment loaded");
    press("ICP");
    ASSERT_TRUE(alignment_succeeded(3)) << program.outputs();
    expect_usable(aligned + Names{"Grabar"}, "ICP after loading");
    press_with_answer("Grabar", program.dir + "/again.zlb");
    expect_usable(aligned, "saved again");
    for (const char *pose : {"_PosInicial.xf", "_PosICPcolor.xf"}) {
        SCOPED_TRACE(pose);
        std::vector<double> stored = numbers_of(stem + pose),
                            kept = numbers_of(program.dir + "/again" + pose);
        ASSERT_EQ(kept.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(kept[i], stored[i], 1e-5 * (1.0 + std::fabs(stored[i])));
    }

    EXPECT_TRUE(exit_with("Yes"));
    EXPECT_EQ(program.wait_exit(120.0), 0) << program.outputs();
}

// What a stored experiment of two coloured meshes brings: both meshes and
// their stored poses.
const Names experiment_loaded = at_start + with_mesh1 + with_plain_mesh2 + with_colours +
                                Names{"(ICP)", "(ICP_COLOR)"};

// What to do when the stored sample experiment (sample/) no longer holds.
// With VEXLOR_SAMPLE_RECORD naming a folder (by absolute path: ctest runs
// the test in the build folder), the test below writes what the program
// saved into that folder instead of comparing.
const char *const record_sample_again =
    "\nThe stored sample experiment is no longer what the program gives. When the "
    "alignment was meant to change, record the sample again from the checkout:\n"
    "  VEXLOR_SAMPLE_RECORD=$PWD/sample xvfb-run -a -s \"-screen 0 1280x1024x24\" "
    "ctest --test-dir build/release -R StoredSampleExperiment\n"
    "and update the figures in sample/README.md.";

// Whether two numbers of transform files agree to the six significant
// digits those are written with: each was rounded on its own, so they may
// be one unit apart in the sixth digit of the smaller.
bool same_to_six_digits(double got, double want)
{
    const double smaller = std::min(std::fabs(got), std::fabs(want));
    if (smaller == 0.0)
        return got == want;
    const double unit = std::pow(10.0, std::floor(std::log10(smaller)) - 5.0);
    return std::fabs(got - want) <= 1.001 * unit;
}

// Checks a pose against a stored position file, to the digits it holds.
void expect_stored_pose(const std::vector<double> &got, const std::string &stored_path)
{
    const std::vector<double> stored = numbers_of(stored_path);
    ASSERT_EQ(stored.size(), 16u) << stored_path;
    ASSERT_EQ(got.size(), 16u) << "no pose to compare with " << stored_path;
    std::ostringstream differ;
    for (size_t i = 0; i < 16; ++i)
        if (!same_to_six_digits(got[i], stored[i]))
            differ << "\n  row " << i / 4 << ", column " << i % 4 << ": " << got[i] << ", stored "
                   << stored[i];
    EXPECT_TRUE(differ.str().empty())
        << "the pose is not the one in " << stored_path << differ.str();
}

// The "%f" text of the error line of an experiment file that begins with
// key ("" when there is none).
std::string error_line(const std::string &experiment, const std::string &key)
{
    for (const std::string &line : Program::lines_of(experiment))
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "";
}

// An experiment file with its two mesh paths cut to their file names: the
// stored sample names the meshes beside it, and the build puts the
// checkout's folder in front.
std::string with_bare_mesh_names(const std::string &experiment)
{
    std::vector<std::string> lines = Program::lines_of(experiment);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i == 2 || i == 3 ? lines[i].substr(lines[i].rfind('/') + 1) : lines[i]) + "\n";
    return out;
}

// The README's steps on the stored sample, in a fresh program, give the
// stored experiment: its poses, its distances and its experiment file.
TEST_F(WorkbenchProgramTest, ReproducesTheStoredSampleExperiment)
{
    const char *record = std::getenv("VEXLOR_SAMPLE_RECORD");
    const bool recording = record && *record;
    const std::string stored = VEXLOR_SAMPLE_DIR "/sample";

    press_with_answer("Cargar Ensayo", VEXLOR_SAMPLE_EXPERIMENT);
    expect_usable(experiment_loaded, "stored sample loaded");

    // Each run leaves its final pose in prueba.xf, the next one overwrites it.
    const std::string dump = program.dir + "/prueba.xf";
    press("ICP");
    ASSERT_TRUE(alignment_succeeded(1)) << program.outputs();
    const std::string icp_distance = last_distance(program.stderr_text());
    const std::vector<double> icp_dump = numbers_of(dump);
    ASSERT_EQ(icp_dump.size(), 16u) << "no pose dump after ICP" << program.outputs();
    press("ICP_Color");
    ASSERT_TRUE(alignment_succeeded(2)) << program.outputs();
    const std::string color_distance = last_distance(program.stderr_text());
    const std::vector<double> color_dump = numbers_of(dump);
    ASSERT_EQ(color_dump.size(), 16u) << "no pose dump after ICP_Color" << program.outputs();
    expect_usable(experiment_loaded + Names{"Grabar"}, "after both alignments");

    press_with_answer("Grabar", program.dir + "/exp.zlb");
    expect_usable(experiment_loaded, "saved");
    // The experiment came from the build folder; results still start where
    // the program was started.
    EXPECT_NE(program.dialogs().back().find("\t--filename=" + program.dir + "/\t"),
              std::string::npos)
        << "the save dialog did not start in " << program.dir << ": " << program.dialogs().back();
    const std::string stem = program.dir + "/exp", saved = vexlor_test::read_file(stem + ".zlb");
    const char *const poses[] = {"_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf"};
    for (const char *pose : poses)
        ASSERT_EQ(numbers_of(stem + pose).size(), 16u) << pose << program.outputs();

    if (recording) {
        const std::string to = std::string(record) + "/sample";
        ASSERT_TRUE(vexlor_test::write_file(to + ".zlb.in", with_bare_mesh_names(saved))) << to;
        for (const char *pose : poses)
            ASSERT_TRUE(vexlor_test::write_file(to + pose, vexlor_test::read_file(stem + pose)));
        std::printf("Recorded the sample experiment into %s: ICP %s, ICP_Color %s\n", record,
                    icp_distance.c_str(), color_distance.c_str());
    } else {
        const bool failed_before = HasFailure();
        const std::string experiment = vexlor_test::read_file(stored + ".zlb.in");
        EXPECT_EQ(icp_distance, error_line(experiment, "Error ICP:\t\t"));
        EXPECT_EQ(color_distance, error_line(experiment, "Error ICP Color:\t"));
        {
            SCOPED_TRACE("prueba.xf after ICP");
            expect_stored_pose(icp_dump, stored + "_PosICP.xf");
        }
        {
            SCOPED_TRACE("prueba.xf after ICP_Color");
            expect_stored_pose(color_dump, stored + "_PosICPcolor.xf");
        }
        for (const char *pose : poses) {
            SCOPED_TRACE(std::string("saved ") + pose);
            expect_stored_pose(numbers_of(stem + pose), stored + pose);
        }
        // Saving writes back the experiment file that was loaded, paths and
        // error lines alike.
        EXPECT_EQ(saved, vexlor_test::read_file(VEXLOR_SAMPLE_EXPERIMENT));
        EXPECT_EQ(with_bare_mesh_names(saved), experiment);
        if (HasFailure() && !failed_before)
            ADD_FAILURE() << record_sample_again;
    }

    EXPECT_TRUE(exit_with("Yes"));
    EXPECT_EQ(program.wait_exit(120.0), 0) << program.outputs();
}

// One part (lo <= x <= hi, from -1 to 1) of a coloured bumpy surface as a
// scanner gives it: 10 cm across with a vertex every millimetre, and colours
// that change from vertex to vertex (a fine pattern, eight vertices a
// period, over the stripes), so that most vertices differ from their
// neighbours as on a real scan; the colour alignment samples those.
bool write_scan_part(const std::string &path, float lo, float hi)
{
    const int n = 100;       // 7000 vertices in each part
    const float size = 0.1f; // metres
    const double k = 39.0;   // the pattern's wave number, on the -1 .. 1 square
    std::unique_ptr<TriMesh> whole(align_test::bumpy_patch(n, 2.0f, true));
    for (size_t i = 0; i < whole->vertices.size(); ++i) {
        const Vec3 &v = whole->vertices[i];
        const float t = float(0.6 + 0.4 * std::sin(k * v[0] + 0.3) * std::cos(0.8 * k * v[1]));
        Color &c = whole->colors[i];
        c = Color(c[0] * t, c[1] * (1.3f - t), c[2]);
    }
    std::unique_ptr<TriMesh> part(align_test::slab(*whole, lo, hi));
    for (Vec3 &v : part->vertices)
        v *= 0.5f * size;
    return vexlor_test::write_mesh_file(part.get(), path);
}

// A stored experiment of two such parts, overlapping by 4 cm, written in
// folder: both meshes, the experiment file naming them and its three
// position files, mesh 2 starting turned by 4 degrees and shifted by 2.5 mm
// (2 % of the diagonal), as the sample's does.  A few thousand vertices a
// mesh: enough for what a trial keeps to show in the process's size, few
// enough for 100 trials under the sanitizers.  The path of the experiment
// file, "" when something could not be written.
std::string write_stored_parts(const std::string &folder)
{
    const std::string fixed = folder + "/fixed.ply", moving = folder + "/moving.ply",
                      stem = folder + "/stored";
    const Xform start = align_test::rigid(4.0, Vec3(0, 0, 1), Vec3(0.0025f, 0, 0));
    bool ok = mkdir(folder.c_str(), 0755) == 0 && write_scan_part(fixed, -1.0f, 0.4f) &&
              write_scan_part(moving, -0.4f, 1.0f) &&
              vexlor_test::write_file(stem + ".zlb",
                                      "Archivos alineados:\n\n" + fixed + "\n" + moving +
                                          "\n\nError cometido en los test:\n\nError ICP:\t\t"
                                          "0.000000\nError ICP Color:\t0.000000\n") &&
              start.write(stem + "_PosInicial.xf") && Xform().write(stem + "_PosICP.xf") &&
              Xform().write(stem + "_PosICPcolor.xf");
    return ok ? stem + ".zlb" : "";
}

TEST_F(WorkbenchProgramTest, RunsTheRandomExperimentOnAStoredExperiment)
{
    const std::string stored = write_stored_parts(program.dir + "/stored");
    ASSERT_FALSE(stored.empty());
    // A part that does not load would leave the test waiting for trials.
    for (const char *part : {"/stored/fixed.ply", "/stored/moving.ply"}) {
        align_test::QuietMesh quiet;
        std::unique_ptr<TriMesh> mesh(TriMesh::read((program.dir + part).c_str()));
        ASSERT_TRUE(vexlor_test::fixture_loaded(mesh != nullptr, program.dir + part));
    }
    press_with_answer("Cargar Ensayo", stored);
    expect_usable(experiment_loaded, "stored experiment loaded");

    const std::string log = program.dir + "/trials.txt";
    press_with_answer("Aleatorio", log);
    EXPECT_NE(program.dialogs().back().find("--save"), std::string::npos);
    // The experiment came from stored/; the trial log is asked for where the
    // program was started.
    EXPECT_NE(program.dialogs().back().find("\t--filename=" + program.dir + "/\t"),
              std::string::npos)
        << program.dialogs().back();
    // The process's size while trial 11 and while trial 100 runs: no redraw
    // comes between them (the one after the experiment fills the GL
    // driver's buffers, which is not growth of the trials).
    ASSERT_TRUE(program.stdout_has("Ensayo 10\n", 600.0)) << program.outputs();
    const long rss_at_10 = program.rss_kb();
    ASSERT_TRUE(program.stdout_has("Ensayo 99\n", 1200.0)) << program.outputs();
    const long rss_at_100 = program.rss_kb();
    // The log is complete once its last summary line is.
    auto complete = [&] {
        std::string text = vexlor_test::read_file(log);
        size_t at = text.find("S\xF3lo normal: ");
        return at != std::string::npos && text.find('\n', at) != std::string::npos;
    };
    ASSERT_TRUE(wait_for(complete, 600.0)) << program.outputs();

    std::vector<std::string> lines = Program::lines_of(vexlor_test::read_file(log));
    ASSERT_EQ(lines.size(), 103u);
    const std::string out = program.stdout_text();
    EXPECT_EQ(vexlor_test::count_of(out, "posicion inicial\n\n"), 100);
    EXPECT_EQ(vexlor_test::count_of(out, "COLOR "), 100);
    EXPECT_NE(out.find("Ensayo 99\nCOLOR 99\n"), std::string::npos);

    // Five result files per trial, named from the log's stem.
    std::set<std::string> files;
    if (DIR *d = opendir(program.dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name).rfind("trials_", 0) == 0)
                files.insert(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(files.size(), 500u);
    for (int i = 1; i <= 100; ++i)
        for (const char *suffix :
             {".zlb", "_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf", "_error.xls"})
            EXPECT_TRUE(files.count("trials_" + std::to_string(i) + suffix)) << i << suffix;

    // The summary against what each trial's logged errors and position
    // files allow: exact, but for errors printed as 0.001000.
    CountBounds bounds;
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE(i);
        LogLine l;
        ASSERT_TRUE(parse_log_line(lines[size_t(i - 1)], l)) << lines[size_t(i - 1)];
        EXPECT_EQ(l.trial, i);
        const std::string stem = program.dir + "/trials_" + std::to_string(i);
        bounds.add(judged_good(run_moved(stem, "_PosICP.xf"), l.icp),
                   judged_good(run_moved(stem, "_PosICPcolor.xf"), l.color));
    }
    int counted[3] = {-1, -1, -1};
    EXPECT_EQ(std::sscanf(lines[100].c_str(), "Ambos bien: %d", &counted[0]), 1);
    EXPECT_EQ(std::sscanf(lines[101].c_str(), "S\xF3lo color: %d", &counted[1]), 1);
    EXPECT_EQ(std::sscanf(lines[102].c_str(), "S\xF3lo normal: %d", &counted[2]), 1);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(lines[size_t(100 + k)]);
        EXPECT_GE(counted[k], bounds.lo[k]);
        EXPECT_LE(counted[k], bounds.hi[k]);
    }
    // The parts are made for both alignments to end good from nearly
    // every start; were they not, the counts above would hardly be checked.
    EXPECT_GE(bounds.lo[0], 50) << "few trials ended good both ways";

    // Every trial frees what it made: from trial 10 on the process does not
    // grow.  The allowance covers the heap's own slack (a few pages of
    // fragments); 90 trials losing 12 kB each would exceed it.  Under
    // AddressSanitizer freed blocks pass through its quarantine and size
    // classes first, which moves the size by up to a percent or so; there
    // the leak checker at the exit below finds what a trial loses.
#ifdef __SANITIZE_ADDRESS__
    const long allowance = 1024 + rss_at_10 / 50;
#else
    const long allowance = 1024;
#endif
    ASSERT_GT(rss_at_10, 0);
    EXPECT_LE(rss_at_100, rss_at_10 + allowance)
        << "VmRSS " << rss_at_10 << " kB at trial 10, " << rss_at_100 << " kB at trial 100";

    EXPECT_TRUE(exit_with("Yes"));
    EXPECT_EQ(program.wait_exit(120.0), 0) << program.outputs();
}

} // namespace
