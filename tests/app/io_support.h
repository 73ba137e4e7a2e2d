// For workbench tests of what the workbench asks and writes: a stand-in
// zenity first on PATH that gives scripted answers in turn, a capture of what
// a call prints on standard output and standard error, and readers of the
// files it leaves.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "align/align_fixtures.h"
#include "app/records.h"
#include "support/env_guard.h"
#include "support/test_support.h"

namespace vexlor_test {

// While alive, every dialog or question box the code shows is answered by
// the next scripted answer; one with no answer left is cancelled (No).
// PATH holds only the stand-in's folder, so the real zenity never runs.
class DialogScript {
public:
    DialogScript() : dir_(temp_dir())
    {
        write_file(dir_ + "/zenity",
                   "#!/bin/sh\n"
                   "d='" +
                       dir_ +
                       "'\n"
                       "n=$(( $(/bin/cat \"$d/shown\") + 1 ))\n"
                       "echo $n > \"$d/shown\"\n"
                       "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args$n\"; done\n"
                       "[ -f \"$d/status$n\" ] || exit 1\n"
                       "/bin/cat \"$d/out$n\"\n"
                       "exit $(/bin/cat \"$d/status$n\")\n");
        chmod((dir_ + "/zenity").c_str(), 0755);
        // Open to every user, so that a test checking file access as another
        // user can still start it.
        chmod(dir_.c_str(), 0755);
        write_file(dir_ + "/shown", "0\n");
        env_.set("PATH", dir_);
        // Dialogs go to zenity only with a display; the stand-in needs none.
        if (!getenv("DISPLAY"))
            env_.set("DISPLAY", ":77");
        env_.unset("WAYLAND_DISPLAY");
    }
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    // The next file dialog chooses path.
    void choose(const std::string &path) { add(path + "\n", 0); }
    // The next dialog or box is cancelled, or answered No.
    void cancel() { add("", 1); }
    // The next question box is answered Yes.
    void yes() { add("", 0); }

    // How many dialogs and boxes were shown.
    int shown() const { return std::atoi(read_file(dir_ + "/shown").c_str()); }
    // The k-th one's (from 1) arguments, each followed by a line end.
    std::string args(int k) const
    {
        std::string all = read_file(dir_ + "/args" + std::to_string(k));
        for (char &c : all)
            if (c == '\0')
                c = '\n';
        return all;
    }
    // The value of the k-th one's (from 1) --name=value argument, "" when
    // it has none.
    std::string arg(int k, const std::string &name) const
    {
        // The stand-in records the arguments NUL-separated.
        const std::string all = '\0' + read_file(dir_ + "/args" + std::to_string(k));
        const std::string key = '\0' + ("--" + name + "=");
        std::string::size_type at = all.find(key);
        if (at == std::string::npos)
            return "";
        at += key.size();
        return all.substr(at, all.find('\0', at) - at);
    }

private:
    void add(const std::string &out, int status)
    {
        answers_++;
        write_file(dir_ + "/out" + std::to_string(answers_), out);
        write_file(dir_ + "/status" + std::to_string(answers_), std::to_string(status) + "\n");
    }

    std::string dir_;
    int answers_ = 0;
    EnvGuard env_;
};

// What a call printed.
struct Printed {
    std::string out, err;
};

// Runs fn with standard output and standard error going to files.
inline Printed capture_output(const std::function<void()> &fn)
{
    const std::string dir = temp_dir();
    fflush(stdout);
    fflush(stderr);
    int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    fn();
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    return {read_file(dir + "/out"), read_file(dir + "/err")};
}

// The suffixes of a set of result files, in the order they are written.
const char *const kResultSuffixes[5] = {".zlb", "_PosInicial.xf", "_PosICP.xf", "_PosICPcolor.xf",
                                        "_error.xls"};

// Checks that the position files under stem hold g_app's three stored poses,
// to the precision of the transform file.
inline void expect_stored_poses(const std::string &stem)
{
    const ViewRecord &v = *g_app->views;
    const Xform *poses[3] = {&v.initial_xf, &v.icp_xf, &v.color_icp_xf};
    for (int k = 0; k < 3; k++) {
        const std::string path = stem + kResultSuffixes[k + 1];
        Xform stored;
        EXPECT_TRUE(stored.read(path)) << path;
        EXPECT_LT(align_test::max_difference(stored, *poses[k]), 1e-4) << path;
    }
}

// Every file and folder below dir, as paths relative to it.
inline std::set<std::string> files_below(const std::string &dir)
{
    std::set<std::string> out;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        out.insert(e.path().string().substr(dir.size() + 1));
    return out;
}

// What a folder holds: each entry's kind and permissions, and its bytes (a
// link's target rather than what it leads to).
inline std::map<std::string, std::string> folder_state(const std::string &folder)
{
    std::map<std::string, std::string> state;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        struct stat st;
        EXPECT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
        std::ostringstream s;
        s << std::oct << st.st_mode << " ";
        if (S_ISLNK(st.st_mode))
            s << "-> " << std::filesystem::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            s << read_file(e.path().string());
        state[e.path().filename().string()] = s.str();
    }
    return state;
}

// The tab-separated fields of one row of a table.
inline std::vector<std::string> tab_fields(const std::string &row)
{
    std::vector<std::string> f(1);
    for (char c : row) {
        if (c == '\t')
            f.emplace_back();
        else
            f.back() += c;
    }
    return f;
}

} // namespace vexlor_test
