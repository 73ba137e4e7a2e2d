// Path helpers: the last '.' is looked for in the file name only.
#include "mesh/path.h"

std::string::size_type last_dot_in_name(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

std::string cut_before_last_dot(const std::string &path)
{
    std::string::size_type dot = last_dot_in_name(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}
