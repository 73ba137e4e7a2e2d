// The real program running short of memory while it loads a mesh: its
// address space is limited while it runs, a large scan chosen through the
// panel fails to load with a message, and the program goes on to load the
// next mesh as if nothing had happened.  Before, it aborted and every
// unsaved result was gone.
#include <sys/resource.h>

#include <string>

#include "align/align_fixtures.h"
#include "support/memory_limit.h"
#include "workbench_program_test.h"

namespace {

using vexlor_test::Look;
using vexlor_test::Program;
using vexlor_test::wait_for;
using vexlor_test::WorkbenchProgramTest;

TEST_F(WorkbenchProgramTest, RunningOutOfMemoryInALoadFailsThatLoadOnly)
{
    VEXLOR_ADDRESS_LIMIT_OR_SKIP();
    const std::string large = program.dir + "/large scan.ply";
    ASSERT_TRUE(align_test::write_large_patch(large));
    // Margins past what the program has mapped: the first is too small for
    // the file the reader holds, the second for what is made from the mesh
    // once it is read.
    int failures = 0;
    for (size_t megabytes : {32, 160}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const size_t mapped = vexlor_test::mapped_bytes(program.pid());
        ASSERT_GT(mapped, 0u);
        struct rlimit limit = {rlim_t(mapped + (megabytes << 20)), RLIM_INFINITY};
        ASSERT_EQ(prlimit(program.pid(), RLIMIT_AS, &limit, nullptr), 0);
        press_with_answer("Malla 1", large);
        failures++;
        EXPECT_TRUE(wait_for(
            [&] {
                return vexlor_test::count_of(program.stdout_text(),
                                             "Imposible cargar la malla seleccionada\n") ==
                       failures;
            },
            120.0))
            << program.outputs();
        EXPECT_EQ(program.stderr_count("Out of memory.\n"), failures) << program.outputs();
        EXPECT_EQ(program.stderr_count("Error reading file [" + large + "].\n"), 1)
            << program.outputs();
        EXPECT_TRUE(program.running()) << program.outputs();
    }
    // With room again, the next mesh loads and brings its controls.
    struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(prlimit(program.pid(), RLIMIT_AS, &none, nullptr), 0);
    press_with_answer("Malla 1", VEXLOR_SAMPLE_DIR "/part1.ply");
    EXPECT_TRUE(looks("Malla 2", Look::enabled)) << program.outputs();
    EXPECT_TRUE(program.running()) << program.outputs();
}

} // namespace
