// Path helpers for names built from a file's name: the sidecar transform
// beside a mesh, the stems of saved experiments.  The separator is '/'.
#pragma once

#include <string>

// Position of the last '.' in the last component of path (after the last
// '/'), or std::string::npos when that component has none.  A '.' in a
// folder name never counts.
std::string::size_type last_dot_in_name(const std::string &path);

// path cut before the last '.' of its last component; the whole path when
// that component has no '.'.
std::string cut_before_last_dot(const std::string &path);
