/*
 * Holds the per-thread render context (screen size and two shader programs) and the GL helpers
 * that text and logo drawing share. create_render_context puts a new context in the thread's
 * OpenKODE TLS slot and render_context reads it back, so every helper here that reads the context
 * must run on that thread, after creation; build_programs then compiles and links a textured
 * program and a flat-colour program. Positions are pixels from the bottom-left corner and texel
 * coordinates are whole texels; the two transforms map them to clip space and to the 0..1 texture
 * range. The text fragment shader discards pure black texels, so zero atlas coverage and black
 * logo pixels leave the framebuffer unchanged.
 */
#include "render_context.h"

#include <algorithm>

#include "hu/kd.h"

namespace {

// Positions arrive with two or three components; the missing ones take their defaults, z 0 and w
// 1.
const char kTextVertexShader[] =
    "attribute vec4 a_vPosition; \n"
    "attribute vec2 a_texCoord; \n"
    "varying vec2 v_texCoord; \n"
    "uniform mat4 u_vTransform; \n"
    " \n"
    "void main() \n"
    "{ \n"
    "   gl_Position = u_vTransform * a_vPosition; \n"
    "   v_texCoord = a_texCoord; \n"
    "} \n";

// Texel coordinates reach the width of the texture (an atlas or a logo as wide as the screen):
// at medium precision (16-bit floats) the half texels beyond 1024 are lost and every other
// column repeats its neighbour, so the shader takes high precision where the GPU has it.
const char kTextFragmentShader[] =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH \n"
    "precision highp float; \n"
    "#else \n"
    "precision mediump float; \n"
    "#endif \n"
    "varying vec2 v_texCoord; \n"
    "uniform sampler2D u_sTexture; \n"
    "uniform mat2 u_fTransform; \n"
    " \n"
    "void main() \n"
    "{ \n"
    "   vec4 tex = texture2D( u_sTexture, v_texCoord  * u_fTransform); \n"
    "   if (tex.rgb == vec3(0, 0, 0)) \n"
    "   { \n"
    "      discard; \n"
    "   } \n"
    "   gl_FragColor = tex; \n"
    "} \n";

const char kColorVertexShader[] =
    "attribute vec4 a_vPosition; \n"
    "uniform mat4 u_vTransform; \n"
    " \n"
    "void main() \n"
    "{ \n"
    "   gl_Position = u_vTransform * a_vPosition; \n"
    "} \n";

// Flat fill in u_fColor; no coordinates pass through it, so medium precision is enough.
const char kColorFragmentShader[] =
    "precision mediump float; \n"
    "uniform vec4 u_fColor; \n"
    " \n"
    "void main() \n"
    "{ \n"
    "   gl_FragColor = u_fColor; \n"
    "} \n";

// The shader's name, or 0 when it does not compile.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // A shader that fails is deleted and 0 returned; no log is read or printed.
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool link(GLuint program) {
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A program that fails to link is deleted at once, so its name must not be used after false.
    if (!linked) glDeleteProgram(program);
    return linked != 0;
}

}  // namespace

void create_render_context(unsigned width, unsigned height) {
    auto* context = new RenderContext{};
    context->width = width;
    context->height = height;
    // A per-thread slot: render_context called on another thread does not see this context.
    kdSetTLS(context);
}

RenderContext* render_context() { return static_cast<RenderContext*>(kdGetTLS()); }

bool build_programs() {
    GLuint text_vertex = compile(GL_VERTEX_SHADER, kTextVertexShader);
    GLuint text_fragment = compile(GL_FRAGMENT_SHADER, kTextFragmentShader);
    GLuint color_vertex = compile(GL_VERTEX_SHADER, kColorVertexShader);
    GLuint color_fragment = compile(GL_FRAGMENT_SHADER, kColorFragmentShader);
    GLuint text_program = glCreateProgram();
    GLuint color_program = glCreateProgram();
    if (text_program == 0 || color_program == 0) return false;
    glAttachShader(text_program, text_vertex);
    glAttachShader(text_program, text_fragment);
    glAttachShader(color_program, color_vertex);
    glAttachShader(color_program, color_fragment);
    // Bound before linking, since bindings take effect at link time; both programs share the
    // position slot that draw_strip and GlyphQuads fill.
    glBindAttribLocation(text_program, kPositionLocation, "a_vPosition");
    glBindAttribLocation(text_program, kTexCoordLocation, "a_texCoord");
    glBindAttribLocation(color_program, kPositionLocation, "a_vPosition");
    bool text_linked = link(text_program);
    bool color_linked = link(color_program);
    if (!text_linked || !color_linked) return false;
    // The context takes the programs only when both link; on false it keeps what it held, zero
    // from create_render_context.
    RenderContext* context = render_context();
    context->text_program = text_program;
    context->color_program = color_program;
    // Set on the texture bound now: the default minification filter needs mipmaps, which are never
    // built and without which sampling fails, and nearest keeps whole-texel glyphs sharp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void set_pixel_transform(GLuint program) {
    // Maps pixel (x, y), origin bottom-left, to clip space as x * 2 / width - 1: on an 800-pixel
    // width, x = 0 goes to -1, 400 to 0 and 800 to 1.
    const RenderContext* context = render_context();
    // Column-major.
    const GLfloat transform[16] = {
        2.0f / static_cast<GLfloat>(context->width), 0, 0, 0,
        0, 2.0f / static_cast<GLfloat>(context->height), 0, 0,
        0, 0, 1, 0,
        -1, -1, 0, 1,
    };
    glUniformMatrix4fv(glGetUniformLocation(program, "u_vTransform"), 1, GL_FALSE, transform);
}

void set_texel_transform(GLuint program, int texture_width, int texture_height) {
    // Divides whole-texel coordinates by the texture size: on a 1024-wide atlas, texel 512 samples
    // at 0.5.
    const GLfloat transform[4] = {1.0f / static_cast<GLfloat>(texture_width), 0, 0,
                                  1.0f / static_cast<GLfloat>(texture_height)};
    glUniformMatrix2fv(glGetUniformLocation(program, "u_fTransform"), 1, GL_FALSE, transform);
}

void draw_strip(const GLfloat* xy, const GLfloat* texels) {
    // Pads each 2D point with z = 0 for the three-component attribute.
    const GLfloat positions[12] = {xy[0], xy[1], 0, xy[2], xy[3], 0, xy[4], xy[5], 0, xy[6], xy[7], 0};
    glEnableVertexAttribArray(kPositionLocation);
    glVertexAttribPointer(kPositionLocation, 3, GL_FLOAT, GL_FALSE, 0, positions);
    if (texels != nullptr) {
        glEnableVertexAttribArray(kTexCoordLocation);
        glVertexAttribPointer(kTexCoordLocation, 2, GL_FLOAT, GL_FALSE, 0, texels);
    } else {
        // Disabled without texels, as for the colour program, so no pointer left by an earlier
        // draw is read.
        glDisableVertexAttribArray(kTexCoordLocation);
    }
    // Four vertices in strip order: the first three and the last three make the two triangles.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

int largest_exact_texture() {
    GLint range[2] = {0, 0};
    GLint precision = 0;
    // precision is the number of mantissa bits; 0 when fragment shaders have no high float, and
    // then medium float is asked for.
    glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
    // With 10 bits the limit is 1 << 10 = 1024; build_glyphs takes the smaller of this and
    // GL_MAX_TEXTURE_SIZE, and the clamp to 0..30 keeps the shift inside an int.
    if (precision <= 0) glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_MEDIUM_FLOAT, range, &precision);
    // A texel's centre, n + 0.5, is exact for every n below 2 to the precision.
    return 1 << std::clamp(static_cast<int>(precision), 0, 30);
}

int power_of_two_above(int value) {
    // Smallest power of two not below value: 600 gives 1024, 1024 stays 1024, and any value of 1
    // or less gives 1.
    int power = 1;
    while (power < value) power *= 2;
    return power;
}
