// The font as one luminance texture: the 16 x 16 cells of U+0000..U+00FF built at start-up,
// every other character added when it is first used; and the text primitives drawn from it.
#pragma once

#include <cstdint>
#include <vector>

struct GlyphInfo {
    int cell_x;
    int cell_y;
    int width;
    int height;
    int bearing_x;
    int bearing_y;
    int advance;
};

struct GlyphTable {
    GlyphInfo glyphs[256];
    int line_height;
    int descender;
    int atlas_width;
    int atlas_height;
};

extern GlyphTable g_glyphs;

// FreeType with its three modules and the face of font_path, or the host's default face when
// that cannot be loaded. Failures are printed; false when there is no face to draw text with.
bool load_font(const char* font_path);
// Sizes the font to font_size points (120 dpi) and rasterises U+0000..U+00FF into g_glyphs
// and the atlas; a character the font lacks comes from a host font that has it. False when
// no face can be sized (then every character draws as nothing).
bool rasterise_glyphs(int font_size);
// rasterise_glyphs, then the atlas upload into texture 0.
bool build_glyphs(int font_size);
// Ends the font library; no FreeType object is left and characters beyond U+00FF show as '?'.
void release_font();

// Texts are read as characters (text_chars.h): control and format characters draw nothing, a
// tab moves on to the next tab stop, a combining accent sits on the character before it, and a
// character no font has shows as a replacement glyph. A text with right-to-left characters or
// other marks is shaped (text_shaping.h): drawn in reading order, letters joined and marks
// placed by the font.
int text_width(const char* text);
// How many leading bytes of text fit strictly inside width, stopping before a newline; never
// part of a character.
int fit_count(const char* text, int width);
// The same for a text kept on one row, where a newline is one more control character.
int fit_in_row(const char* text, int width);
// The highest ink of any glyph above the baseline, in pixels.
int ink_top();
// y is the bottom of the text line.
void draw_text(float x, float y, const char* text, float red, float green, float blue);
