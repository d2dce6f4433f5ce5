// Screen context: one display, sized by HU_SCREEN_SIZE or the X screen.
#include "hu/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "x_display.h"

// known stays false when no size could be found; width and height are used only when it is true.
struct _screen_display {
    bool known = false;
    int width = 0;
    int height = 0;
};

struct _screen_context {
    _screen_display display;
};

namespace {

// HU_SCREEN_SIZE when set (false for a malformed value), else the default X screen.
bool displaySize(int* width, int* height) {
    if (const char* size = std::getenv("HU_SCREEN_SIZE")) {
        char rest;
        // The trailing %c makes extra text count as a third field, so "800x480" gives 2 and is
        // accepted while "800x480px" gives 3 and is refused.
        return std::sscanf(size, "%dx%d%c", width, height, &rest) == 2 && *width > 0 && *height > 0;
    }
    Display* x = hu_x_display();
    if (x == nullptr) return false;
    *width = DisplayWidth(x, DefaultScreen(x));
    *height = DisplayHeight(x, DefaultScreen(x));
    return true;
}

}  // namespace

int screen_create_context(screen_context_t* pctx, int /*flags*/) {
    if (pctx == nullptr) {
        errno = EINVAL;
        return -1;
    }
    auto* ctx = new _screen_context;
    // The size is looked up once, here. A failed lookup still yields a context, and the failure
    // shows later as ENODEV from the display query.
    ctx->display.known = displaySize(&ctx->display.width, &ctx->display.height);
    *pctx = ctx;
    return 0;
}

int screen_destroy_context(screen_context_t ctx) {
    delete ctx;
    return 0;
}

int screen_get_context_property_iv(screen_context_t ctx, int pname, int* param) {
    if (ctx == nullptr || param == nullptr || pname != SCREEN_PROPERTY_DISPLAY_COUNT) {
        errno = EINVAL;
        return -1;
    }
    *param = 1;
    return 0;
}

int screen_get_context_property_pv(screen_context_t ctx, int pname, void** param) {
    if (ctx == nullptr || param == nullptr || pname != SCREEN_PROPERTY_DISPLAYS) {
        errno = EINVAL;
        return -1;
    }
    // Exactly one display pointer is written, matching the count of 1 reported for
    // SCREEN_PROPERTY_DISPLAY_COUNT.
    param[0] = &ctx->display;
    return 0;
}

int screen_get_display_property_iv(screen_display_t disp, int pname, int* param) {
    if (disp == nullptr || param == nullptr || pname != SCREEN_PROPERTY_SIZE) {
        errno = EINVAL;
        return -1;
    }
    if (!disp->known) {
        errno = ENODEV;
        return -1;
    }
    // param must hold at least two ints: width, then height.
    param[0] = disp->width;
    param[1] = disp->height;
    return 0;
}
