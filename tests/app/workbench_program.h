// The workbench program as a user meets it, for end-to-end tests: the real
// vexlor started in a working directory of its own with a stand-in zenity
// first on PATH (answering from a file of answers), its standard output on a
// terminal (so that notices arrive line by line, as a user sees them), its
// standard error in a file; its window found with Xlib, pressed with XTEST
// and read back with XGetImage; and where each control sits, taken from the
// toolkit's own layout of the same panel.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control_panel.h"
#include "panel/test_window.h"
#include "support/test_support.h"

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vexlor_test {

// Polls done() every 20 ms for up to seconds; returns done().  Every wait
// of these tests is one of these, on a condition the user could see.
inline bool wait_for(const std::function<bool()> &done, double seconds)
{
    for (double waited = 0.0; waited < seconds; waited += 0.02) {
        if (done())
            return true;
        usleep(20000);
    }
    return done();
}

// The vexlor process.
class Program {
public:
    Program() : dir(temp_dir()), answers(dir + "/answers"), stderr_path(dir + "/stderr.txt")
    {
        write_file(answers, "");
    }
    ~Program()
    {
        if (pid_ > 0 && running()) {
            kill(pid_, SIGKILL);
            wait_exit(30.0);
        }
        if (drain_.joinable())
            drain_.join();
        if (master_ >= 0)
            close(master_);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Starts vexlor in dir; false when it cannot be started.
    bool start()
    {
        int slave = -1;
        struct termios raw;
        cfmakeraw(&raw);
        if (openpty(&master_, &slave, nullptr, &raw, nullptr) != 0)
            return false;
        // A pipe whose reader has already closed it.
        int gone[2] = {-1, -1};
        if ((stdout_gone || stderr_gone) && pipe2(gone, O_CLOEXEC) != 0)
            return false;
        if (gone[0] >= 0)
            close(gone[0]);
        std::string path = std::string(stand_in_zenity ? VEXLOR_STAND_IN_DIR ":" : "") +
                           getenv_or("PATH", "/usr/bin:/bin");
#ifdef __SANITIZE_ADDRESS__
        // The GL driver is unloaded before the leak checker looks at what it
        // keeps until the end; preloaded, it stays and the suppressions of
        // the GL tests name it.  Preloading is what the link-order check is
        // against, and the driver brings no allocator of its own.  A small
        // quarantine of freed blocks is full within the first alignment, so
        // that the process's size is steady from then on, as without it.
        std::string asan = getenv_or("ASAN_OPTIONS", "") +
                           ":verify_asan_link_order=0:quarantine_size_mb=32";
        const char *preload = "libGLX_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
#endif
        pid_ = fork();
        if (pid_ == 0) {
            // A test that crashes takes its program along, so that no window
            // is left to catch the next test's clicks.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int in = open("/dev/null", O_RDONLY);
            int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || err < 0 || chdir(dir.c_str()) != 0)
                _exit(126);
            dup2(in, 0);
            dup2(stdout_gone ? gone[1] : slave, 1);
            dup2(stderr_gone ? gone[1] : err, 2);
            setenv("PATH", path.c_str(), 1);
            setenv("VEXLOR_ZENITY_ANSWERS", answers.c_str(), 1);
            if (!display.empty())
                setenv("DISPLAY", display.c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            setenv("LD_PRELOAD", preload, 1);
#endif
            execl(VEXLOR_PROGRAM, VEXLOR_PROGRAM, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(slave);
        if (gone[1] >= 0)
            close(gone[1]);
        if (pid_ < 0)
            return false;
        drain_ = std::thread([this] { drain(); });
        return true;
    }

    // Adds answers for the dialogs to come, one per line.
    void answer(const std::string &line) { append_file(answers, line + "\n"); }
    // The dialogs shown so far, one line each (their arguments).
    std::vector<std::string> dialogs() const { return lines_of(read_file(answers + ".log")); }

    std::string stdout_text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return out_;
    }
    std::string stderr_text() const { return read_file(stderr_path); }
    bool stdout_has(const std::string &text, double seconds = 120.0)
    {
        return wait_for([&] { return stdout_text().find(text) != std::string::npos; }, seconds);
    }
    // Occurrences of text in the standard error so far.
    int stderr_count(const std::string &text) const { return count_of(stderr_text(), text); }

    bool running()
    {
        if (exited_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        }
        return !exited_;
    }
    // Waits for the process to end; its exit status, or -1 when it is still
    // running or was ended by a signal.
    int wait_exit(double seconds)
    {
        wait_for([this] { return !running(); }, seconds);
        if (!exited_ || !WIFEXITED(status_))
            return -1;
        return WEXITSTATUS(status_);
    }
    // Resident memory in kB (VmRSS), 0 when unknown.
    long rss_kb() const
    {
        std::string status = read_file("/proc/" + std::to_string(pid_) + "/status");
        size_t at = status.find("VmRSS:");
        return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
    }
    // What the test shows when a step fails: the tails of both outputs.
    std::string outputs()
    {
        return "\n--- stdout:\n" + tail(stdout_text()) + "\n--- stderr:\n" + tail(stderr_text());
    }

    pid_t pid() const { return pid_; }

    const std::string dir; // the working directory of the program
    const std::string answers;
    const std::string stderr_path;
    // Set before start: the X display to run on (the suite's when empty),
    // and whether the stand-in answers the dialogs (else the zenity on PATH).
    std::string display;
    bool stand_in_zenity = true;
    // Set before start: standard output or error a pipe whose reader has
    // gone (as when a pager ends), instead of the terminal or the file.
    bool stdout_gone = false, stderr_gone = false;

    static std::vector<std::string> lines_of(const std::string &text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

private:
    static std::string getenv_or(const char *name, const char *fallback)
    {
        const char *value = std::getenv(name);
        return value ? value : fallback;
    }
    // Appended, never rewritten: the stand-in of a dialog still open may be
    // reading its answer from the file just then.
    static void append_file(const std::string &path, const std::string &text)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const ssize_t n = write(fd, text.data(), text.size());
            (void)n;
            close(fd);
        }
    }
    static std::string tail(const std::string &text)
    {
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }
    // Keeps the terminal empty so that the program never blocks on it.
    void drain()
    {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            out_.append(buffer, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::thread drain_;
    std::mutex mutex_;
    std::string out_;
};

// An RGB image read back from the X server, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1};
        const unsigned char *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) for which pick holds.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)> &pick) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pick(at(x, y)) ? 1 : 0;
        return n;
    }
    bool same_as(const Image &o) const
    {
        return width == o.width && height == o.height && rgb == o.rgb;
    }
};

// The program's windows on the X server and real input to them.
class Desktop {
public:
    Desktop() : dpy_(XOpenDisplay(nullptr)) {}
    explicit Desktop(const std::string &display) : dpy_(XOpenDisplay(display.c_str())) {}
    ~Desktop()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool ok() const
    {
        int event_base, error_base, major, minor;
        return dpy_ && XTestQueryExtension(dpy_, &event_base, &error_base, &major, &minor);
    }

    // A viewable top-level window titled title whose process is pid (0 when
    // none yet).
    Window find_top(const std::string &title) const
    {
        Window root_return, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_return, &parent, &children, &n))
            return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            char *name = nullptr;
            XWindowAttributes a;
            if (XFetchName(dpy_, children[i], &name) && name && title == name &&
                XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return found;
    }

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0; // x, y on the screen
    };
    Geometry geometry(Window w) const
    {
        Geometry g;
        XWindowAttributes a;
        Window child;
        if (!w || !XGetWindowAttributes(dpy_, w, &a))
            return g;
        XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &g.x, &g.y, &child);
        g.width = a.width;
        g.height = a.height;
        return g;
    }
    // The viewable child window docked at the right edge of top (the panel).
    Window right_child(Window top) const
    {
        Window root_return, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        Geometry t = geometry(top);
        if (!XQueryTree(dpy_, top, &root_return, &parent, &children, &n))
            return 0;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
                a.x + a.width == t.width && a.x > 0)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    // The window as shown, children included.
    Image grab(Window w) const
    {
        Image image;
        Geometry g = geometry(w);
        if (g.width <= 0)
            return image;
        XImage *x = XGetImage(dpy_, w, 0, 0, unsigned(g.width), unsigned(g.height), AllPlanes,
                              ZPixmap);
        if (!x)
            return image;
        image.width = g.width;
        image.height = g.height;
        image.rgb.resize(size_t(g.width) * size_t(g.height) * 3);
        unsigned char *p = image.rgb.data();
        for (int y = 0; y < g.height; ++y)
            for (int xx = 0; xx < g.width; ++xx) {
                unsigned long pixel = XGetPixel(x, xx, y);
                *p++ = static_cast<unsigned char>((pixel & x->red_mask) >> 16);
                *p++ = static_cast<unsigned char>((pixel & x->green_mask) >> 8);
                *p++ = static_cast<unsigned char>(pixel & x->blue_mask);
            }
        XDestroyImage(x);
        return image;
    }

    // Pointer and buttons at a point of the screen.
    void move(int sx, int sy)
    {
        XTestFakeMotionEvent(dpy_, -1, sx, sy, CurrentTime);
        XSync(dpy_, False);
    }
    void button(unsigned number, bool down)
    {
        XTestFakeButtonEvent(dpy_, number, down, CurrentTime);
        XSync(dpy_, False);
    }
    void click(int sx, int sy)
    {
        move(sx, sy);
        button(1, true);
        button(1, false);
    }
    // A drag with the left button in steps from (sx, sy) by (dx, dy).
    void drag(int sx, int sy, int dx, int dy)
    {
        move(sx, sy);
        button(1, true);
        for (int i = 1; i <= 10; ++i)
            move(sx + dx * i / 10, sy + dy * i / 10);
        button(1, false);
    }

    // What a window manager sends when the user closes the window.
    void close_window(Window w)
    {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, w, False, NoEventMask, &e);
        XSync(dpy_, False);
    }

private:
    Display *dpy_;
};

// The panel as the toolkit lays it out: the same controls built on a panel
// window without a GLUT window of its own, so that each control's place
// (x_abs, y_abs, w, h) is the one it has in the program's panel window.
class PanelMap {
public:
    PanelMap() : glui_(new GLUI) { build_control_panel(glui_); }
    ~PanelMap() { delete glui_; }
    PanelMap(const PanelMap &) = delete;
    PanelMap &operator=(const PanelMap &) = delete;

    int width() const { return glui_->panel_width(); }
    // The nth (from 0) control of this kind and label in creation order;
    // null when there is none.
    const GLUI_Control *find(int type, const std::string &label, int nth = 0) const
    {
        std::vector<const GLUI_Control *> all;
        collect(glui_->main_panel, all);
        for (const GLUI_Control *c : all)
            if (c->type == type && label == c->name && nth-- == 0)
                return c;
        return nullptr;
    }
    // Every control in creation order (the main panel left out).
    std::vector<const GLUI_Control *> controls() const
    {
        std::vector<const GLUI_Control *> all;
        collect(glui_->main_panel, all);
        all.erase(all.begin());
        return all;
    }
    // Where a click operates the control: a button's middle, a box's tick.
    static void click_point(const GLUI_Control *c, int *x, int *y)
    {
        bool boxed = c->type == GLUI_CONTROL_CHECKBOX || c->type == GLUI_CONTROL_RADIOBUTTON;
        *x = c->x_abs + (boxed ? 6 : c->w / 2);
        *y = c->y_abs + (boxed ? 7 : c->h / 2);
    }
    // The rectangle [x0, x1) x [y0, y1) that the label's text is drawn in,
    // for each kind of control that shows one.
    static bool label_box(const GLUI_Control *c, int box[4])
    {
        int text_w = c->string_width(c->name), left, baseline;
        switch (c->type) {
        case GLUI_CONTROL_BUTTON:
            left = (c->w - text_w) / 2;
            baseline = c->h / 2 + 4;
            break;
        case GLUI_CONTROL_CHECKBOX:
        case GLUI_CONTROL_RADIOBUTTON:
            left = 19;
            baseline = 11;
            break;
        case GLUI_CONTROL_SLIDER:
            left = 8;
            baseline = 10;
            break;
        case GLUI_CONTROL_PANEL:
            if (c->name[0] == '\0' ||
                static_cast<const GLUI_Panel *>(c)->panel_type != GLUI_PANEL_EMBOSSED)
                return false;
            left = 9;
            baseline = 11;
            break;
        default:
            return false;
        }
        box[0] = c->x_abs + left;
        box[1] = c->y_abs + baseline - 10;
        box[2] = c->x_abs + left + text_w;
        box[3] = c->y_abs + baseline + 1;
        return text_w > 0;
    }

private:
    static void collect(const GLUI_Control *c, std::vector<const GLUI_Control *> &out)
    {
        out.push_back(c);
        for (const GLUI_Control *child : c->children)
            collect(child, out);
    }

    GLUI *glui_;
};

// An X server of a test's own, on a free display number, for tests of what
// the program does when its display goes away.  No Desktop on it may be
// open when it stops: its next call would end the test by Xlib's handler.
class XServer {
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb and waits until it takes connections; false when it
    // cannot be started.
    bool start()
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return false;
        // Xvfb writes its display number on this descriptor once it is up.
        const std::string fd = std::to_string(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null_fd = open("/dev/null", O_RDWR);
            if (null_fd < 0 || fcntl(ready[1], F_SETFD, 0) != 0)
                _exit(126);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        bool done = false;
        wait_for(
            [&] {
                pollfd p = {ready[0], POLLIN, 0};
                char c;
                while (!done && poll(&p, 1, 0) == 1) {
                    if (read(ready[0], &c, 1) != 1 || c == '\n')
                        done = true;
                    else
                        number += c;
                }
                return done;
            },
            30.0);
        close(ready[0]);
        if (pid_ < 0 || number.empty()) {
            stop();
            return false;
        }
        name_ = ":" + number;
        return true;
    }
    // ":n"; empty before start.
    const std::string &name() const { return name_; }

    // Ends the server; every client's connection breaks.
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        if (!wait_for([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10.0)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace vexlor_test
