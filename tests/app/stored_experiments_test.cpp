// The experiment files a checkout brings: the ones it holds and the one the
// build writes for the sample load with "Cargar Ensayo" from a program
// started anywhere, not only from their own folder.
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/result_files.h"
#include "io_support.h"
#include "workbench_fixture.h"

namespace {

namespace fs = std::filesystem;

using vexlor_test::capture_output;
using vexlor_test::DialogScript;
using vexlor_test::Printed;
using vexlor_test::WorkbenchTest;

// Every file under the checkout that the experiment dialog offers, build
// trees (which hold what the build writes, checked on their own) and hidden
// folders left out.
std::vector<std::string> experiment_files_of_the_checkout()
{
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(VEXLOR_SOURCE_DIR,
                                        fs::directory_options::skip_permission_denied, error),
        end;
    for (; !error && it != end; it.increment(error)) {
        const fs::path &path = it->path();
        const std::string ext = path.extension().string();
        if (it->is_directory(error)) {
            if (path.filename().string().front() == '.' || fs::exists(path / "CMakeCache.txt"))
                it.disable_recursion_pending();
        } else if (ext == ".zlb" || ext == ".ZLB") {
            found.push_back(path.string());
        }
    }
    EXPECT_FALSE(error) << "walking " << VEXLOR_SOURCE_DIR << ": " << error.message();
    return found;
}

using StoredExperimentsTest = WorkbenchTest;

TEST_F(StoredExperimentsTest, LoadFromAWorkingFolderOfTheirOwn)
{
    std::vector<std::string> experiments = experiment_files_of_the_checkout();
    experiments.push_back(VEXLOR_SAMPLE_EXPERIMENT);
    for (const std::string &experiment : experiments) {
        SCOPED_TRACE(experiment);
        ASSERT_NE(fs::path(experiment).parent_path(), fs::current_path());
        std::string mesh1, mesh2;
        ASSERT_TRUE(read_experiment_paths(experiment, mesh1, mesh2));
        DialogScript dialogs; // any question about a missing mesh is declined
        dialogs.choose(experiment);
        const Printed printed = capture_output([] { load_experiment_button(0); });
        EXPECT_EQ(printed.out, "");
        EXPECT_EQ(dialogs.shown(), 1) << "a mesh did not open: " << printed.out;
        ASSERT_TRUE(view1().mesh && view2().mesh) << printed.out << printed.err;
        EXPECT_EQ(view1().path, mesh1);
        EXPECT_EQ(view2().path, mesh2);
    }
}

} // namespace
