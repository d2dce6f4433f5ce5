#include "glyphs.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "glyph_atlas.h"
#include "glyph_faces.h"
#include "render_context.h"
#include "text_chars.h"
#include "text_shaping.h"

GlyphTable g_glyphs;

namespace {

constexpr int kTabStopSpaces = 8;

// Characters beyond U+00FF, added on first use (also those no font has: they keep the
// replacement glyph).
std::unordered_map<uint32_t, GlyphInfo> g_added;
// Glyphs of shaped text by face and glyph index, added and dropped with those characters.
std::map<std::pair<const DrawingFace*, unsigned>, GlyphInfo> g_shaped;
// Drawn for a character that no font has or that finds no room in the atlas; placed before
// any other glyph and kept, so that such a character always shows and takes its room.
GlyphInfo g_replacement;

void forget_added() {
    g_added.clear();
    g_shaped.clear();
}

// Places a rendered glyph in the atlas; false when it can never fit.
bool place(const RenderedGlyph& rendered, GlyphInfo* glyph) {
    int x = 0;
    int y = 0;
    bool dropped = false;
    int reserved_width = std::max(rendered.bitmap_width, rendered.width);
    int reserved_height = std::max(rendered.bitmap_height, rendered.height);
    if (!atlas_place(reserved_width, reserved_height, &x, &y, &dropped)) return false;
    if (dropped) forget_added();
    atlas_put(x, y, rendered.coverage.data(), rendered.bitmap_width, rendered.bitmap_height);
    *glyph = {x, y, rendered.width, rendered.height, rendered.bearing_x, rendered.bearing_y, rendered.advance};
    return true;
}

// A hollow box as tall as a capital, for a character no font has.
RenderedGlyph box_glyph() {
    RenderedGlyph box;
    int em = std::max(4, g_glyphs.line_height + g_glyphs.descender);
    box.bitmap_width = box.width = std::max(3, em / 2);
    box.bitmap_height = box.height = std::max(3, em * 3 / 4);
    box.coverage.assign(static_cast<size_t>(box.width) * box.height, 0);
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            if (x == 0 || y == 0 || x == box.width - 1 || y == box.height - 1) {
                box.coverage[static_cast<size_t>(y) * box.width + x] = 255;
            }
        }
    }
    box.bearing_x = 1;
    box.bearing_y = box.height;
    box.advance = box.width + 2;
    return box;
}

// The glyph drawn for a character no font has: U+FFFD when a font has it, else a box.
RenderedGlyph replacement_bitmap() {
    RenderedGlyph rendered;
    if (!render_glyph(0xFFFD, &rendered)) rendered = box_glyph();
    return rendered;
}

GlyphInfo added_glyph(uint32_t code) {
    auto known = g_added.find(code);
    if (known != g_added.end()) return known->second;
    RenderedGlyph rendered;
    GlyphInfo glyph{};
    if (!render_glyph(code, &rendered) || !place(rendered, &glyph)) glyph = g_replacement;
    if (is_combining(code) && glyph.advance > 0) {
        // A spacing form of the mark: moved back over the character before it.
        glyph.bearing_x -= (glyph.advance + glyph.width) / 2;
        glyph.advance = 0;
    }
    g_added[code] = glyph;
    return glyph;
}

// A glyph of shaped text, added on first use like the characters beyond U+00FF.
GlyphInfo shaped_glyph(const ShapedGlyph& shaped) {
    if (shaped.face == nullptr || shaped.index == 0) return g_replacement;
    auto key = std::make_pair(shaped.face, shaped.index);
    auto known = g_shaped.find(key);
    if (known != g_shaped.end()) return known->second;
    RenderedGlyph rendered;
    GlyphInfo glyph{};
    if (!render_index(*shaped.face, shaped.index, &rendered) || !place(rendered, &glyph)) glyph = g_replacement;
    g_shaped[key] = glyph;
    return glyph;
}

// The glyph drawn for a character, or nothing for a control or format character. Without a
// font library, characters beyond U+00FF show as '?'.
std::optional<GlyphInfo> glyph_for(uint32_t code) {
    if (is_control(code) || is_format(code)) return std::nullopt;
    if (code <= 0xFF) return g_glyphs.glyphs[code];
    if (!faces_open()) return g_glyphs.glyphs[static_cast<uint32_t>('?')];
    return added_glyph(code);
}

// How far a tab at pen moves it: on to the next stop, one every kTabStopSpaces spaces from
// the start of the text.
int tab_advance(int pen) {
    int stop = kTabStopSpaces * g_glyphs.glyphs[static_cast<unsigned char>(' ')].advance;
    return stop > 0 ? stop - pen % stop : 0;
}

// How far the pen moves for a character at pen.
int advance_at(uint32_t code, int pen) {
    if (code == '\t') return tab_advance(pen);
    std::optional<GlyphInfo> glyph = glyph_for(code);
    return glyph ? glyph->advance : 0;
}

// Calls each(glyph, pen, y_offset) for the glyphs of the first length bytes of text, from left
// to right, pen where the glyph's origin stands; returns the width. A text without
// right-to-left characters or marks is one glyph per character in order; any other is shaped.
template <typename Each>
int lay_out(const char* text, size_t length, Each&& each) {
    int pen = 0;
    if (!needs_shaping(text, length)) {
        for (size_t at = 0; at < length;) {
            TextChar c = next_char(text + at);
            at += static_cast<size_t>(c.length);
            int advance = advance_at(c.code, pen);  // adds the glyph on first use
            std::optional<GlyphInfo> glyph = glyph_for(c.code);
            if (glyph) each(*glyph, pen, 0);
            pen += advance;
        }
        return pen;
    }
    for (const ShapedGlyph& shaped : shape_line(text, length)) {
        if (shaped.code == '\t') {
            pen += tab_advance(pen);
        } else if (!is_control(shaped.code) && !is_format(shaped.code)) {
            GlyphInfo glyph = shaped_glyph(shaped);
            each(glyph, pen + shaped.x_offset, shaped.y_offset);
            bool replaced = shaped.face == nullptr || shaped.index == 0;
            pen += replaced ? glyph.advance : shaped.advance;
        }
    }
    return pen;
}

void no_drawing(const GlyphInfo&, int, int) {}

namespace {

// The glyphs of a text drawn with one call, not one each: a full screen has a couple of
// thousand, and every draw call has its cost in the GL. Two triangles a glyph, drawn in the
// order queued, so overlapping glyphs blend as they did one by one. The blocks keep their room.
struct GlyphQuads {
    std::vector<GLfloat> xy;
    std::vector<GLfloat> texels;

    // y is the bottom of the text line, pen_x where the pen stands.
    void add(float pen_x, float y, const GlyphInfo& g) {
        const float left = pen_x + static_cast<float>(g.bearing_x);
        const float right = left + static_cast<float>(g.width);
        const float top = y + static_cast<float>(g.bearing_y - g_glyphs.descender);
        const float bottom = top - static_cast<float>(g.height);
        const float texel_left = static_cast<float>(g.cell_x);
        const float texel_right = static_cast<float>(g.cell_x + g.width);
        const float texel_top = static_cast<float>(g.cell_y);
        const float texel_bottom = static_cast<float>(g.cell_y + g.height);
        xy.insert(xy.end(), {left, bottom, left, top, right, bottom, right, bottom, left, top, right, top});
        texels.insert(texels.end(), {texel_left, texel_bottom, texel_left, texel_top, texel_right, texel_bottom,
                                     texel_right, texel_bottom, texel_left, texel_top, texel_right, texel_top});
    }

    void draw() {
        if (xy.empty()) return;
        glEnableVertexAttribArray(kPositionLocation);
        glVertexAttribPointer(kPositionLocation, 2, GL_FLOAT, GL_FALSE, 0, xy.data());
        glEnableVertexAttribArray(kTexCoordLocation);
        glVertexAttribPointer(kTexCoordLocation, 2, GL_FLOAT, GL_FALSE, 0, texels.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(xy.size() / 2));
        xy.clear();
        texels.clear();
    }
};
GlyphQuads g_quads;

}  // namespace

// Leading bytes of whole characters whose advances fit strictly inside width.
int fit(const char* text, int width, bool stop_at_newline) {
    auto at_end = [stop_at_newline](const char* p) { return *p == '\0' || (stop_at_newline && *p == '\n'); };
    int taken = 0;
    int pen = 0;
    const char* p = text;
    for (; !at_end(p);) {
        TextChar c = next_char(p);
        int advance = advance_at(c.code, pen);
        if (advance >= width - pen) break;
        pen += advance;
        taken += c.length;
        p += c.length;
    }
    // Glyph by glyph unless what was looked at (what fits and the character that did not) is
    // shaped: text further on cannot come into the row.
    const size_t looked = static_cast<size_t>(taken) + (at_end(p) ? 0 : static_cast<size_t>(next_char(p).length));
    if (!needs_shaping(text, looked)) return taken;

    // Shaped, a character's room depends on its neighbours: the longest start that fits,
    // never cut between a letter and its marks. A longer start is no narrower, so the ends of
    // the clusters are searched by doubling steps, then by halves, each found only when needed:
    // a row costs a few shapings of about its own length, not one of the whole line per
    // character (a long line from a client would cost seconds otherwise).
    const size_t length = stop_at_newline ? strcspn(text, "\n") : strlen(text);
    std::vector<size_t> ends;
    size_t scanned = 0;
    auto end_of = [&](size_t cluster) {  // the end of the cluster-th cluster, or length
        while (ends.size() <= cluster && scanned < length) {
            scanned += static_cast<size_t>(next_char(text + scanned).length);
            if (scanned >= length || starts_cluster(next_char(text + scanned).code)) ends.push_back(scanned);
        }
        return cluster < ends.size() ? ends[cluster] : length;
    };
    auto fits = [&](size_t cluster) { return lay_out(text, end_of(cluster), no_drawing) < width; };
    size_t fitting = 0;  // the first clusters known to fit
    size_t beyond = 0;   // from here on known not to fit; 0 until one did not
    for (size_t step = 1;; step *= 2) {
        const size_t probe = fitting + step - 1;
        if (end_of(probe) == length && probe >= ends.size()) {
            beyond = ends.size();  // past the last cluster: search what is left
            break;
        }
        if (!fits(probe)) {
            beyond = probe;
            break;
        }
        fitting = probe + 1;
    }
    while (fitting < beyond) {
        const size_t middle = fitting + (beyond - fitting) / 2;
        if (fits(middle)) {
            fitting = middle + 1;
        } else {
            beyond = middle;
        }
    }
    return fitting == 0 ? 0 : static_cast<int>(end_of(fitting - 1));
}

}  // namespace

bool load_font(const char* font_path) { return open_faces(font_path); }

bool rasterise_glyphs(int font_size) {
    forget_added();
    forget_shaping_fonts();  // sized anew
    std::fill(std::begin(g_glyphs.glyphs), std::end(g_glyphs.glyphs), GlyphInfo{});
    FaceMetrics metrics;
    bool sized = size_faces(font_size, &metrics);
    g_glyphs.line_height = metrics.line_height;
    g_glyphs.descender = metrics.descender;
    // The atlas starts as wide and high as 16 x 16 em squares and grows in height as needed.
    atlas_reset(power_of_two_above(16 * metrics.x_ppem), power_of_two_above(16 * metrics.y_ppem));
    g_replacement = GlyphInfo{};
    if (!sized) return false;  // every character draws as nothing

    place(replacement_bitmap(), &g_replacement);
    for (uint32_t code = 0; code < 256; ++code) {
        RenderedGlyph rendered;
        if (is_control(code) || !render_glyph(code, &rendered)) continue;
        // Each in a room of its own bitmap's size: a bold glyph may be wider than the em.
        if (!place(rendered, &g_glyphs.glyphs[code])) g_glyphs.glyphs[code] = g_replacement;
    }
    atlas_keep_placed();
    return true;
}

bool build_glyphs(int font_size) {
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    atlas_limit(std::min(static_cast<int>(max_texture), largest_exact_texture()));
    bool sized = rasterise_glyphs(font_size);
    atlas_sync_texture();
    return sized;
}

void release_font() {
    forget_shaping_fonts();
    close_faces();
    forget_added();
}

int text_width(const char* text) { return lay_out(text, strlen(text), no_drawing); }

int fit_count(const char* text, int width) { return fit(text, width, true); }

int fit_in_row(const char* text, int width) { return fit(text, width, false); }

int ink_top() {
    int top = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        if (!is_control(code)) top = std::max(top, g_glyphs.glyphs[code].bearing_y);
    }
    return top;
}

void draw_text(float x, float y, const char* text, float red, float green, float blue) {
    const RenderContext* context = render_context();
    glEnable(GL_BLEND);
    glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_SRC_COLOR);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(red, green, blue, 1.0f);
    glUseProgram(context->text_program);
    glUniform1i(glGetUniformLocation(context->text_program, "u_sTexture"), 0);
    atlas_sync_texture();
    set_texel_transform(context->text_program, g_glyphs.atlas_width, g_glyphs.atlas_height);
    set_pixel_transform(context->text_program);
    lay_out(text, strlen(text), [&](const GlyphInfo& glyph, int pen, int y_offset) {
        // The glyphs queued so far are drawn from the texture as it is: a glyph added may
        // have taken the place of one of them in the atlas.
        if (atlas_needs_sync()) {
            g_quads.draw();
            if (atlas_sync_texture()) {
                set_texel_transform(context->text_program, g_glyphs.atlas_width, g_glyphs.atlas_height);
            }
        }
        g_quads.add(x + static_cast<float>(pen), y + static_cast<float>(y_offset), glyph);
    });
    g_quads.draw();
    glDisable(GL_BLEND);
}
