// Vexlor: the workbench's window, its docked control panel and the event
// loop.  Everything after start-up runs inside the registered callbacks.
#include <GL/freeglut.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/control_panel.h"
#include "app/display_loss.h"
#include "app/drawing.h"
#include "app/navigation.h"
#include "panel/glui.h"

namespace {

// freeglut's fatal errors end the process with status 1, as freeglut does
// itself; a display that cannot be opened gets one line that says what to
// do instead of freeglut's terse one.
void fatal_glut_error(const char *format, va_list args)
{
    if (std::strncmp(format, "failed to open display", 22) == 0) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "vexlor: cannot open the X display \"%s\": Vexlor needs an X display "
                     "(set DISPLAY, or run it under xvfb-run)\n",
                     display ? display : "");
    } else {
        std::fputs("freeglut (vexlor): ", stderr);
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    // Past a file-size limit a write fails like one on a full disk, and is
    // reported as one, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    keep_on_broken_pipes();
    glutInitErrorFunc(fatal_glut_error);
    glutInitWindowSize(1024, 900);
    glutInitWindowPosition(50, 50);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInit(&argc, argv);
    int window = glutCreateWindow("Zelbin's ICP");
    end_on_display_loss();
    glutDisplayFunc(display);
    GLUI_Master.set_glutMouseFunc(mouse);
    glutMotionFunc(motion);
    GLUI_Master.set_glutKeyboardFunc(keyboard);
    GLUI_Master.set_glutReshapeFunc(reshape);
    // Closing the window returns from the loop instead of ending the process.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

    GLUI *glui = GLUI_Master.create_glui_subwindow(window, GLUI_SUBWINDOW_RIGHT);
    glui->set_main_gfx_window(window);
    build_control_panel(glui);

    reset_positions();
    glutMainLoop();
    return 0;
}
