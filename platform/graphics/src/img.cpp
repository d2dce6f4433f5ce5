// Image library over libpng.
#include "hu/img.h"

#include <cstdlib>

#include "hu/png_file.h"

// Carries no state; attach allocates one so that later calls have a non-null handle to check.
struct img_lib {};

int img_lib_attach(img_lib_t* ilib) {
    if (ilib == nullptr) return IMG_ERR_NOTIMPL;
    *ilib = new img_lib;
    return IMG_ERR_OK;
}

void img_lib_detach(img_lib_t ilib) { delete ilib; }

int img_load_file(img_lib_t ilib, const char* path, const img_decode_callouts_t* /*callouts*/, img_t* img) {
    if (ilib == nullptr || path == nullptr || img == nullptr) return IMG_ERR_NOTIMPL;
    // Only RGBA8888, requested through the format flag, is served, the one layout the PNG reader
    // produces.
    if ((img->flags & IMG_FORMAT) == 0 || img->format != IMG_FMT_RGBA8888) return IMG_ERR_FORMAT;
    // Decoded straight into the memory handed to the caller: one copy of the picture at most.
    uint8_t* data = nullptr;
    unsigned width = 0;
    // Runs only after the header checks passed; at least 1 byte is taken so a zero-sized picture
    // still gets a non-null pointer, since null makes readInto give up.
    hu::png::ReadResult result = hu::png::readInto(path, [&](unsigned w, unsigned h) {
        width = w;
        img->w = w;
        img->h = h;
        size_t size = static_cast<size_t>(w) * h * 4;
        data = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
        return data;
    });
    if (result != hu::png::ReadResult::kOk) {
        // data is still null when the callback never ran, and free(nullptr) does nothing.
        free(data);
        switch (result) {
            case hu::png::ReadResult::kTooLarge: return IMG_ERR_MEM;
            case hu::png::ReadResult::kCorrupt: return IMG_ERR_CORRUPT;
            default: return IMG_ERR_FILE;
        }
    }
    img->access.direct.data = data;
    // Rows are packed at 4 bytes per pixel, e.g. a width of 100 gives a stride of 400.
    img->access.direct.stride = width * 4;
    img->flags |= IMG_W | IMG_H | IMG_DIRECT;
    return IMG_ERR_OK;
}
