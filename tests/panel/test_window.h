// A GLUT main window with a docked panel, for tests that drive the toolkit
// through its GLUT callbacks and read pixels back (under Xvfb).
#pragma once

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <ostream>
#include <unistd.h>
#include <vector>

#include "panel/glui.h"

namespace vexlor_test {

// Initialises GLUT once per process; false when there is no display.
inline bool glut_ready()
{
    if (glutGet(GLUT_INIT_STATE))
        return true;
    if (!getenv("DISPLAY"))
        return false;
    // The GL driver keeps memory until the process ends and is unloaded
    // before the leak checker looks; kept loaded, its frames get names that
    // the suppressions of this folder match.
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    static int argc = 1;
    static char arg0[] = "vexlor_test";
    static char *argv[] = {arg0, nullptr};
    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    return true;
}

// Lets freeglut handle what is pending (maps, reshapes, redisplays).
inline void pump_events(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        glutMainLoopEvent();
}

// Handles events until done() holds, giving the X server up to about two
// seconds; returns done().
template <class Done>
bool pump_until(Done done)
{
    for (int i = 0; i < 2000; ++i) {
        glutMainLoopEvent();
        if (done())
            return true;
        usleep(1000);
    }
    return done();
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream &operator<<(std::ostream &out, const Rgb &c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The back buffer of the current window, rows from the top.
class Pixels {
public:
    Pixels()
    {
        width = glutGet(GLUT_WINDOW_WIDTH);
        height = glutGet(GLUT_WINDOW_HEIGHT);
        data.resize(size_t(width) * size_t(height) * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, data.data());
    }
    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1};
        const unsigned char *p = &data[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    int width, height;
    std::vector<unsigned char> data;
};

// Counts the main window's redisplays.
inline int &main_display_count()
{
    static int count = 0;
    return count;
}

inline void count_main_display()
{
    ++main_display_count();
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

// One main window for the whole test program (GLUT cannot be initialised
// twice); each test docks a fresh panel in it and deletes it afterwards.
inline int main_window()
{
    static int window = 0;
    if (window)
        return window;
    glutInitWindowSize(640, 480);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    window = glutCreateWindow("vexlor test");
    glutDisplayFunc(count_main_display);
    // Closing GLUT frees what the GL driver holds, for the leak checker.
    atexit([] { glutExit(); });
    pump_until([] { return main_display_count() > 0; });
    return window;
}

// Waits until the panel window has the size of its packed panel, docked
// to the right edge of the main window.
inline bool settle(GLUI *glui)
{
    return pump_until([glui] {
        int orig = glutGetWindow();
        glutSetWindow(glui->parent_window_id);
        int parent_w = glutGet(GLUT_WINDOW_WIDTH), parent_h = glutGet(GLUT_WINDOW_HEIGHT);
        glutSetWindow(glui->glut_window_id);
        bool docked = glutGet(GLUT_WINDOW_WIDTH) == glui->panel_width() &&
                      glutGet(GLUT_WINDOW_HEIGHT) == parent_h &&
                      glutGet(GLUT_WINDOW_X) == parent_w - glui->panel_width() &&
                      glui->window_w == glui->panel_width();
        glutSetWindow(orig);
        return docked;
    });
}

// The panel's window made current, docked and drawn.
inline void show(GLUI *glui)
{
    settle(glui);
    glutSetWindow(glui->glut_window_id);
    glui->display();
}

} // namespace vexlor_test

#define VEXLOR_GLUT_OR_SKIP()                                                                      \
    if (!vexlor_test::glut_ready())                                                                \
    GTEST_SKIP() << "no X display (run under xvfb-run)"

namespace vexlor_test {

// A fresh panel docked at the right of the main window for each test, and
// the main window current again afterwards.
class PanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEXLOR_GLUT_OR_SKIP();
        window = main_window();
        glutSetWindow(window);
        glui = GLUI_Master.create_glui_subwindow(window, GLUI_SUBWINDOW_RIGHT);
        ASSERT_NE(glui, nullptr);
        glui->set_main_gfx_window(window);
    }
    void TearDown() override
    {
        delete glui;
        if (window)
            glutSetWindow(window);
    }

    int window = 0;
    GLUI *glui = nullptr;
};

} // namespace vexlor_test
