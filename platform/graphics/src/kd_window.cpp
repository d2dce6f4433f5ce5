// OpenKODE windows as X11 windows on $DISPLAY, created with the visual of the EGL config.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "hu/kd.h"
#include "x_display.h"

// Collects what realisation needs; window stays 0 until kdRealizeWindow creates the X window.
struct KDWindow {
    Display* x = nullptr;
    VisualID visual_id = 0;
    int width = 0;  // 0: the X screen's size
    int height = 0;
    std::string caption;
    Window window = 0;
};

namespace {

// Error and slot are per thread, as kdGetError and kdGetTLS are defined per calling thread.
thread_local KDint t_error = 0;
thread_local void* t_slot = nullptr;

// Records the error for kdGetError and returns the failure value, so each failing path is a single
// return.
template <typename T>
T fail(KDint error, T result) {
    t_error = error;
    return result;
}

}  // namespace

// 0 until this thread's first failure; successful calls leave the last error in place.
KDint kdGetError(void) { return t_error; }

KDint kdPumpEvents(void) {
    hu_x_display_check();
    return 0;
}

void kdSetTLS(void* ptr) { t_slot = ptr; }
void* kdGetTLS(void) { return t_slot; }

// Only looks up the config's native visual and the shared display connection; eventuser is ignored
// and no X window exists until realisation.
KDWindow* kdCreateWindow(EGLDisplay display, EGLConfig config, void* /*eventuser*/) {
    EGLint visual_id = 0;
    if (!eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual_id)) {
        return fail(KD_EINVAL, static_cast<KDWindow*>(nullptr));
    }
    Display* x = hu_x_display();
    if (x == nullptr) return fail(KD_EIO, static_cast<KDWindow*>(nullptr));
    auto* window = new KDWindow;
    window->x = x;
    window->visual_id = static_cast<VisualID>(visual_id);
    return window;
}

KDint kdSetWindowPropertyiv(KDWindow* window, KDint pname, const KDint32* param) {
    if (window == nullptr || param == nullptr || pname != KD_WINDOWPROPERTY_SIZE) return fail(KD_EINVAL, -1);
    // Both sides must be positive; a rejected call keeps the previous size.
    if (param[0] <= 0 || param[1] <= 0) return fail(KD_EINVAL, -1);
    window->width = param[0];
    window->height = param[1];
    return 0;
}

// The caption names the X window; vendor properties are accepted and have no effect here.
KDint kdSetWindowPropertycv(KDWindow* window, KDint pname, const KDchar* param) {
    if (window == nullptr || param == nullptr) return fail(KD_EINVAL, -1);
    if (pname == KD_WINDOWPROPERTY_CAPTION) window->caption = param;
    return 0;
}

KDint kdRealizeWindow(KDWindow* window, EGLNativeWindowType* nativewindow) {
    // A window that already has an X window is refused, so each is realised at most once.
    if (window == nullptr || nativewindow == nullptr || window->window != 0) return fail(KD_EINVAL, -1);
    Display* x = window->x;
    int screen = DefaultScreen(x);
    XVisualInfo wanted{};
    wanted.visualid = window->visual_id;
    int found = 0;
    XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &wanted, &found);
    // The config's visual must exist on this display.
    if (visual == nullptr || found < 1) return fail(KD_EINVAL, -1);

    // Without a size property the window covers the screen, e.g. 1920x1080 on a screen of that
    // size.
    int width = window->width > 0 ? window->width : DisplayWidth(x, screen);
    int height = window->height > 0 ? window->height : DisplayHeight(x, screen);
    XSetWindowAttributes attributes{};
    // A window whose visual can differ from the root's needs its own colormap, or X rejects the
    // creation.
    attributes.colormap = XCreateColormap(x, RootWindow(x, screen), visual->visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.override_redirect = True;  // full screen: no window manager frame
    window->window = XCreateWindow(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                                   CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &attributes);
    XFree(visual);
    if (window->window == 0) return fail(KD_EIO, -1);
    // An empty caption leaves the window unnamed.
    if (!window->caption.empty()) XStoreName(x, window->window, window->caption.c_str());
    XMapWindow(x, window->window);
    // The create and map requests reach the server before EGL gets the window handle.
    XSync(x, False);
    *nativewindow = static_cast<EGLNativeWindowType>(window->window);
    return 0;
}
