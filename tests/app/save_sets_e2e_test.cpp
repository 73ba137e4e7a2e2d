// "Grabar" in the real program when things go wrong: after a reload that
// failed, and over an earlier set when the disk fills up part-way.  The
// user's earlier results must survive, and no set that cannot be loaded
// back may appear.
#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <set>

#include "io_support.h"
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
    // The alignments and the experiment answer as they always have.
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

} // namespace
