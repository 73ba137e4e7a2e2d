// Real input for GL tests: pointer and keyboard events made by the X
// server's XTEST extension, so that they reach the program through GLUT's
// own event dispatch (with its modifier state) like a user's would.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <GL/freeglut.h>

namespace vexlor_test {

class XInput {
public:
    XInput() : dpy_(XOpenDisplay(nullptr))
    {
        int event_base, error_base, major, minor;
        ok_ = dpy_ && XTestQueryExtension(dpy_, &event_base, &error_base, &major, &minor);
    }
    ~XInput()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    bool ok() const { return ok_; }

    // Screen position of a point of a GLUT window (window coordinates).
    static void to_screen(int window, int x, int y, int *sx, int *sy)
    {
        int orig = glutGetWindow();
        *sx = x;
        *sy = y;
        // Subwindows report their place in the parent; the top window its
        // place on the screen.
        for (int w = window; w > 0;) {
            glutSetWindow(w);
            *sx += glutGet(GLUT_WINDOW_X);
            *sy += glutGet(GLUT_WINDOW_Y);
            w = glutGet(GLUT_WINDOW_PARENT);
        }
        glutSetWindow(orig);
    }

    void move_to(int window, int x, int y)
    {
        int sx, sy;
        to_screen(window, x, y, &sx, &sy);
        XTestFakeMotionEvent(dpy_, -1, sx, sy, CurrentTime);
        XSync(dpy_, False);
    }
    void button(int number, bool down)
    {
        XTestFakeButtonEvent(dpy_, unsigned(number), down, CurrentTime);
        XSync(dpy_, False);
    }
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down, CurrentTime);
        XSync(dpy_, False);
    }

private:
    Display *dpy_;
    bool ok_ = false;
};

} // namespace vexlor_test

#define VEXLOR_XINPUT_OR_SKIP(var)                                                                 \
    vexlor_test::XInput var;                                                                       \
    if (!var.ok())                                                                                 \
    GTEST_SKIP() << "no XTEST extension on this display"
