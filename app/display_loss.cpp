// Watching the X connection: Xlib's I/O error handler, a SIGPIPE handler
// for writes on the dead socket (and on a console that has gone), and a
// look at the socket itself.
#include "app/display_loss.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

// The connection freeglut draws on; null until end_on_display_loss.
Display *g_display = nullptr;

[[noreturn]] void end_for_lost_display(Display *display)
{
    // The trial log of "Aleatorio" and standard output may hold lines not
    // yet written; exit would flush them but also runs the handlers that
    // hang, so they are flushed here and the process ends with _exit.
    std::fflush(nullptr);
    const char *name = display ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "vexlor: lost the X display \"%s\"\n", name ? name : "");
    _exit(1);
}

int on_io_error(Display *display) { end_for_lost_display(display); }

// Whether the server has closed the connection or it broke.  Only the
// socket's state is read (timeout 0), never data.
bool connection_gone()
{
    if (!g_display)
        return false;
    pollfd p = {ConnectionNumber(g_display), POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// A write on a pipe whose reader has gone fails with EPIPE instead of
// ending the program: on the dead X socket Xlib then reports the loss to
// on_io_error, on standard output or error (a pager that was quit) stdio
// drops the text.  A handler rather than SIG_IGN, which the dialogs'
// processes would inherit through exec.
void on_broken_pipe(int) {}

} // namespace

void end_on_display_loss()
{
    g_display = glXGetCurrentDisplay();
    XSetIOErrorHandler(on_io_error);
    // A dialog outliving the display could never be answered.
    set_dialog_wait_hook(end_if_display_lost);
}

void keep_on_broken_pipes()
{
    struct sigaction action = {};
    action.sa_handler = on_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

void end_if_display_lost()
{
    if (connection_gone())
        end_for_lost_display(g_display);
}
