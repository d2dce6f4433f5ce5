#include "x_display.h"

#include <EGL/egl.h>
#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A server that is resetting refuses connections for a moment; one that is not there at all
// is given up after about a second.
constexpr int kAttempts = 20;
constexpr long kPauseNanoseconds = 50 * 1000 * 1000;

Display* g_opened = nullptr;

// Xlib's own handler prints two lines and leaves the exit to atexit handlers that may still
// talk to the server; this one says which display was lost and ends at once.
int lost_display(Display* display) {
    fprintf(stderr, "%s: lost the X display %s (its server has gone); ending\n", program_invocation_short_name,
            DisplayString(display));
    fflush(nullptr);
    _exit(1);
}

Display* open_display() {
    for (int attempt = 1;; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XSetIOErrorHandler(lost_display);
            g_opened = display;
            return display;
        }
        if (attempt == kAttempts) return nullptr;
        struct timespec pause = {0, kPauseNanoseconds};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
}

}  // namespace

Display* hu_x_display() {
    static Display* display = open_display();
    return display;
}

void hu_x_display_check() {
    if (g_opened == nullptr) return;
    // Nothing is sent to this connection unasked: data waiting on it, or its end, is read at
    // once; an end reaches lost_display.
    struct pollfd connection = {ConnectionNumber(g_opened), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) XSync(g_opened, False);
}

extern "C" EGLDisplay __real_eglGetDisplay(EGLNativeDisplayType display_id);

// Programs ask for the default display; it is the shared connection, not one of EGL's own.
extern "C" EGLDisplay __wrap_eglGetDisplay(EGLNativeDisplayType display_id) {
    if (display_id == EGL_DEFAULT_DISPLAY) {
        Display* shared = hu_x_display();
        if (shared != nullptr) display_id = reinterpret_cast<EGLNativeDisplayType>(shared);
    }
    return __real_eglGetDisplay(display_id);
}
