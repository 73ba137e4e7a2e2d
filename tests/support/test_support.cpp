/*
 * Gives tests their input paths, scratch directories and whole-file or descriptor reads, reporting
 * failure through return values rather than exceptions of its own. Directories made by temp_dir
 * collect in one process-wide list, which an exit handler walks to delete them.
 */
#include "support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

namespace vexlor_test {

std::string shared_data(const std::string &relative)
{
    // The environment variable, when set, wins over the path compiled in.
    const char *env = getenv("VEXLOR_SHARED_DATA");
    std::string root = env ? env : VEXLOR_SHARED_DATA;
    std::string path = root + "/" + relative;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

namespace {
std::vector<std::string> &temp_dirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}
void remove_temp_dirs()
{
    for (const std::string &d : temp_dirs()) {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
}
} // namespace

std::string temp_dir()
{
    char tmpl[] = "/tmp/vexlor_test_XXXXXX";
    const char *d = mkdtemp(tmpl);
    // The fallback is never listed, so the exit handler cannot delete /tmp itself.
    if (!d)
        return "/tmp";
    // This call constructs the static list before atexit registers the handler, so at exit the
    // handler runs before the list is destroyed.
    if (temp_dirs().empty())
        atexit(remove_temp_dirs);
    temp_dirs().push_back(d);
    return d;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string read_until_end(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, size_t(got));
    return out;
}

bool write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in fail().
    f.close();
    return !f.fail();
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    // Stepping by one counts overlaps: "aa" in "aaa" is found at 0 and 1, giving 2.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace vexlor_test
