// zenity back-end: the desktop's own file chooser and question box.
//
// zenity is started with fork and execv on an argument vector, never through
// a shell, so no file name or text can change what runs.  Its answer is read
// from a pipe; exit status 0 is OK/Yes, anything else a cancel/No.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/backend.h"

namespace {

void (*g_dialog_wait_hook)() = nullptr;

} // namespace

void set_dialog_wait_hook(void (*hook)()) { g_dialog_wait_hook = hook; }

namespace platform_internal {

void run_dialog_wait_hook()
{
    if (g_dialog_wait_hook)
        g_dialog_wait_hook();
}

namespace {

bool executable_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Fields of s between the separators, empty ones included.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        fields.push_back(s.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

bool has_display()
{
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

std::string with_case(std::string s, bool upper)
{
    for (char &c : s) {
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

// Windows patterns "*.ply;*.obj" as zenity's "*.ply *.PLY *.obj *.OBJ".
// zenity matches case-sensitively where the Windows dialog does not, so each
// pattern also comes in lower and in upper case.
std::string zenity_patterns(const std::string &pattern)
{
    std::vector<std::string> all;
    for (const std::string &p : split(pattern, ';'))
        for (const std::string &q : {p, with_case(p, false), with_case(p, true)})
            if (!q.empty() && std::find(all.begin(), all.end(), q) == all.end())
                all.push_back(q);
    std::string out;
    for (const std::string &q : all)
        out += (out.empty() ? "" : " ") + q;
    return out;
}

// Runs program with args, collecting its standard output.  Returns the exit
// status (-1 for a signal or a lost status); started is false when the
// program could not be started at all.
int run(const std::string &program, const std::vector<std::string> &args, std::string &out,
        bool &started)
{
    started = false;
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        // GTK's chatter ("GtkDialog mapped without a transient parent")
        // would only clutter the workbench's console.
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        execv(program.c_str(), argv.data());
        int e = errno;
        ssize_t ignored = write(err_pipe[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return -1;
    }

    // The exec-error pipe closes without data when execv succeeded.
    int exec_errno = 0;
    ssize_t n;
    do
        n = read(err_pipe[0], &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    close(err_pipe[0]);
    bool exec_failed = n == ssize_t(sizeof exec_errno);

    char buf[4096];
    for (;;) {
        if (g_dialog_wait_hook) {
            pollfd p = {out_pipe[0], POLLIN, 0};
            int ready = poll(&p, 1, 250);
            if (ready == 0) {
                g_dialog_wait_hook();
                continue;
            }
            if (ready < 0 && errno == EINTR)
                continue;
        }
        n = read(out_pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past this size the answer cannot be a usable name anyway; keep
        // draining so the child never blocks on a full pipe.
        if (out.size() < 65536)
            out.append(buf, size_t(n));
    }
    close(out_pipe[0]);

    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    // Once it ran, its answer counts even when the status got lost (a
    // process that ignores SIGCHLD): then it is a cancel.
    started = !exec_failed;
    if (exec_failed || waited < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string find_zenity()
{
    if (!has_display())
        return std::string();
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (const std::string &dir : split(dirs, ':')) {
        // An empty PATH entry is the current directory.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/zenity";
        if (executable_file(candidate))
            return candidate;
    }
    return std::string();
}

bool zenity_file_dialog(const std::string &zenity, bool save,
                        const std::vector<FileFilter> &filters, const std::string &folder,
                        std::string &path, bool &shown)
{
    std::vector<std::string> args = {"--file-selection",
                                     std::string("--title=") + cp1252_to_utf8(dialog_title(save))};
    if (save)
        args.push_back("--save");
    // Without a name the chooser opens in "Recent", an empty list.
    if (!folder.empty())
        args.push_back("--filename=" + folder);
    for (const FileFilter &f : filters)
        args.push_back("--file-filter=" + cp1252_to_utf8(f.description) + " | " +
                       zenity_patterns(f.pattern));
    std::string out;
    int status = run(zenity, args, out, shown);
    if (!shown || status != 0)
        return false;
    // zenity ends the name with one line end; anything else is the name's.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (out.empty())
        return false;
    path = out;
    return true;
}

int zenity_question(const std::string &zenity, const std::string &text, const std::string &caption,
                    bool &shown)
{
    // --no-markup: the text can hold a file name, whose '<' and '&' Pango
    // would otherwise read as markup.
    std::vector<std::string> args = {"--question",
                                     "--no-markup",
                                     "--default-cancel",
                                     "--icon-name=dialog-information",
                                     "--title=" + cp1252_to_utf8(caption),
                                     "--text=" + cp1252_to_utf8(text)};
    std::string out;
    int status = run(zenity, args, out, shown);
    return shown && status == 0 ? MESSAGE_YES : MESSAGE_NO;
}

} // namespace platform_internal
