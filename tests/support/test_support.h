// Helpers shared by the test programs.
#pragma once

#include <string>

namespace vexlor_test {

// Path of a file under the shared data folder (for example
// "meshes/ply/opencv_bunny.ply"), or "" when that folder is absent.
std::string shared_data(const std::string &relative);

// A fresh, empty temporary directory, removed at exit.
std::string temp_dir();

// Whole contents of a file ("" when it cannot be read).
std::string read_file(const std::string &path);
// Everything a descriptor (a pipe's read end, say) gives until its end or
// an error; the descriptor stays open.
std::string read_until_end(int fd);
// Writes bytes to a file; false on failure.
bool write_file(const std::string &path, const std::string &bytes);
// How often what appears in text (overlaps counted).
int count_of(const std::string &text, const std::string &what);

} // namespace vexlor_test

// Skips the current test when a shared data file is missing.
#define VEXLOR_SHARED_OR_SKIP(var, relative)                                                       \
    std::string var = vexlor_test::shared_data(relative);                                          \
    if (var.empty())                                                                               \
    GTEST_SKIP() << "shared data not found (" << relative                                          \
                 << "); run from a checkout with ../shared beside it"
