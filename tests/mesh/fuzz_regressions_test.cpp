// Inputs that once broke the mesh reader (found by the fuzz target): each
// must now read or fail cleanly, and a read mesh must have valid indices.
#include <dirent.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/mesh/read_support.h"

using namespace vexlor_test;

TEST(FuzzRegressions, EveryInputReadsOrFailsCleanly)
{
    std::string dir = std::string(__FILE__);
    dir = dir.substr(0, dir.rfind('/')) + "/fuzz_regressions";
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = read_file(dir + "/" + name);
        MessageLog log(MessageLog::progress_and_errors);
        TriMesh::set_verbosity(0);
        for (const char *as : {"sniffed", "x.stl"}) {
            auto m = read_bytes(bytes, as);
            if (m) {
                EXPECT_TRUE(check_indices(m.get()));
            }
        }
    }
}
