/*
 * Loads an image file once, keeps only the rectangle of it that lands on the screen when centred,
 * and uploads that rectangle into the top-left corner of a power-of-two texture; draw_logo then
 * draws it as one quad through the text program. place fills g_logo, which both functions share,
 * so load_logo must run before draw_logo, after the render context is created and the programs are
 * built. Rows stay top-first in the texture, so texel row 0 holds the image's top row.
 */
#include "logo.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "displayable.h"
#include "hu/img.h"
#include "render_context.h"

namespace {

// Written by place during load_logo and read by draw_logo; all zero until a logo is loaded.
LogoImage g_logo;

// floor(difference / 2): centring on whole pixels, so that no row or column falls between two.
int centred(int difference) { return difference >= 0 ? difference / 2 : -((1 - difference) / 2); }

// Centres image_width x image_height on the layout and keeps the rows and columns that land on
// it: [*first_column, *first_column + g_logo.image_width) and likewise for rows, row 0 on top.
void place(int image_width, int image_height, int* first_column, int* first_row) {
    const RenderContext* context = render_context();
    int width = static_cast<int>(context->width);
    int height = static_cast<int>(context->height);
    // Negative when the image is wider than the screen: with a screen 800 wide and an image 1000
    // wide, left is centred(-200) = -100, so first_column becomes 100, end_column min(1000, 900) =
    // 900, 800 columns are kept and g_logo.left becomes 0.
    int left = centred(width - image_width);
    int bottom = centred(height - image_height);
    *first_column = std::max(0, -left);
    int end_column = std::min(image_width, width - left);
    *first_row = std::max(0, bottom + image_height - height);
    int end_row = std::min(image_height, bottom + image_height);
    g_logo.image_width = std::max(0, end_column - *first_column);
    g_logo.image_height = std::max(0, end_row - *first_row);
    g_logo.left = left + *first_column;
    g_logo.bottom = bottom + image_height - end_row;
}

}  // namespace

bool load_logo(const char* image_path) {
    img_lib_t library = nullptr;
    int result = img_lib_attach(&library);
    if (result != IMG_ERR_OK) {
        fprintf(stderr, "img_lib_attach() failed: %d\n", result);
        return false;
    }
    img_t image{};
    image.format = IMG_FMT_RGBA8888;
    image.flags = IMG_FORMAT;
    result = img_load_file(library, image_path, nullptr, &image);
    // The library is done with once the pixels are loaded; the pixel buffer itself is released
    // with free on every path below.
    img_lib_detach(library);
    if (result != IMG_ERR_OK) {
        fprintf(stderr, "img_load_file(%s) failed: %d\n", image_path, result);
        return false;
    }
    int first_column = 0;
    int first_row = 0;
    place(static_cast<int>(image.w), static_cast<int>(image.h), &first_column, &first_row);
    // Rounded up to powers of two: 800 x 480 shown pixels take a 1024 x 512 texture, the texels
    // beyond the image left zero.
    g_logo.texture_width = power_of_two_above(g_logo.image_width);
    g_logo.texture_height = power_of_two_above(g_logo.image_height);
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    if (g_logo.texture_width > max_texture || g_logo.texture_height > max_texture) {
        fprintf(stderr, "logo %s: its %dx%d pixels on screen need a %dx%d texture; the largest is %d\n", image_path,
                g_logo.image_width, g_logo.image_height, g_logo.texture_width, g_logo.texture_height, max_texture);
        free(image.access.direct.data);
        return false;
    }

    size_t shown_stride = static_cast<size_t>(g_logo.image_width) * 4;
    size_t texture_stride = static_cast<size_t>(g_logo.texture_width) * 4;
    // Zeroed, so the padding right of and below the image is black, which the text fragment shader
    // discards.
    auto* texels = static_cast<uint8_t*>(calloc(texture_stride, static_cast<size_t>(g_logo.texture_height)));
    if (texels != nullptr) {
        // Start of the kept rectangle in the loaded pixels, 4 bytes each; rows are stepped by the
        // image's own stride, which may be more than its width times 4.
        const uint8_t* first = image.access.direct.data + static_cast<size_t>(first_row) * image.access.direct.stride +
                               static_cast<size_t>(first_column) * 4;
        for (int row = 0; row < g_logo.image_height; ++row) {
            memcpy(texels + row * texture_stride, first + static_cast<size_t>(row) * image.access.direct.stride,
                   shown_stride);
        }
    }
    free(image.access.direct.data);
    if (texels == nullptr) {
        fprintf(stderr, "img_load_file(%s) failed: %d\n", image_path, IMG_ERR_MEM);
        return false;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Uploads into the texture bound at this moment, which the sampler on unit 0 reads in
    // draw_logo.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_logo.texture_width, g_logo.texture_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels);
    free(texels);
    return true;
}

void draw_logo() {
    const RenderContext* context = render_context();
    glViewport(0, 0, static_cast<GLsizei>(context->width), static_cast<GLsizei>(context->height));
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(context->text_program);
    // Without blending the logo's colours are written as they are, except pure black texels, which
    // the text fragment shader discards so they keep the cleared colour.
    glDisable(GL_BLEND);
    glUniform1i(glGetUniformLocation(context->text_program, "u_sTexture"), 0);
    // Texel coordinates below are in pixels; dividing by the padded texture size, not the image
    // size, keeps them on the kept rectangle.
    set_texel_transform(context->text_program, g_logo.texture_width, g_logo.texture_height);
    set_pixel_transform(context->text_program);
    float w = static_cast<float>(g_logo.image_width);
    float h = static_cast<float>(g_logo.image_height);
    float x0 = static_cast<float>(g_logo.left);
    float y0 = static_cast<float>(g_logo.bottom);
    // Strip order top-left, top-right, bottom-left, bottom-right; texel (0, 0) goes to the
    // top-left because texture row 0 holds the image's top row.
    const GLfloat xy[8] = {x0, y0 + h, x0 + w, y0 + h, x0, y0, x0 + w, y0};
    const GLfloat texels[8] = {0, 0, w, 0, 0, h, w, h};
    draw_strip(xy, texels);
    // Presents the logo at once, before start_display goes on to load the font.
    CDisplayable::instance()->swap();
}
