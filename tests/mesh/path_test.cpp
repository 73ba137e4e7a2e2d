/*
 * Runs a table of paths through cut_before_last_dot and last_dot_in_name, covering dots in
 * directory names and at either end of a file name.
 */
#include <gtest/gtest.h>

#include "mesh/path.h"

TEST(Path, LastDotIsLookedForInTheFileNameOnly)
{
    struct Case {
        const char *path;
        const char *stem;
    } cases[] = {
        {"scan.ply", "scan"},
        {"dir/scan.ply", "dir/scan"},
        {"scans.old/mesh", "scans.old/mesh"},
        {"scans.old/mesh.v2.ply", "scans.old/mesh.v2"},
        {"mesh", "mesh"},
        {"scan.", "scan"},
        {".hidden", ""},
        {"a.b/", "a.b/"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cut_before_last_dot(c.path), c.stem);
        std::string::size_type dot = last_dot_in_name(c.path);
        // Ties the two functions together: no dot is found just where the stem is the whole path.
        EXPECT_EQ(dot == std::string::npos, std::string(c.path) == c.stem);
    }
}
