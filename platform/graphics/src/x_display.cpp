#include "x_display.h"

#include <EGL/egl.h>
#include <time.h>

namespace {

// A server that is resetting refuses connections for a moment; one that is not there at all
// is given up after about a second.
constexpr int kAttempts = 20;
constexpr long kPauseNanoseconds = 50 * 1000 * 1000;

Display* open_display() {
    for (int attempt = 1;; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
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

extern "C" EGLDisplay __real_eglGetDisplay(EGLNativeDisplayType display_id);

// Programs ask for the default display; it is the shared connection, not one of EGL's own.
extern "C" EGLDisplay __wrap_eglGetDisplay(EGLNativeDisplayType display_id) {
    if (display_id == EGL_DEFAULT_DISPLAY) {
        Display* shared = hu_x_display();
        if (shared != nullptr) display_id = reinterpret_cast<EGLNativeDisplayType>(shared);
    }
    return __real_eglGetDisplay(display_id);
}
