// The fonts glyphs are drawn from: the terminal's own font, and the host's fonts for the
// characters it lacks. They stay open while the terminal runs, so that a character is
// rasterised when it is first shown.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

// A glyph's coverage (rows top first) and its metrics in whole pixels.
struct RenderedGlyph {
    int bitmap_width = 0;
    int bitmap_height = 0;
    std::vector<uint8_t> coverage;  // bitmap_width * bitmap_height
    int width = 0;
    int height = 0;
    int bearing_x = 0;
    int bearing_y = 0;
    int advance = 0;
};

// Sizes that follow from the terminal's font at its size.
struct FaceMetrics {
    int line_height = 0;
    int descender = 0;
    int x_ppem = 0;
    int y_ppem = 0;
};

// An open face and how its glyphs are brought to the terminal's size: a face of fixed sizes
// only is shrunk from its nearest one when that is larger.
struct DrawingFace {
    FT_Face face = nullptr;
    double scale = 1.0;
};

// FreeType with its three modules and the face of font_path; a font that cannot be loaded (a
// directory, a truncated or unreadable file) gives way to the host's default face. Failures
// are printed; false when no face is open.
bool open_faces(const char* font_path);
// Sizes the face to font_size points at 120 dpi. A font without that size takes its nearest
// fixed size; one that takes no size at all gives way to the host's default face. Either is
// said on standard error. False when no face can be sized (metrics then come from the size).
bool size_faces(int font_size, FaceMetrics* metrics);
// Whether a face is open to draw from.
bool faces_open();
// Renders code from the terminal's font, else from a host font that has it (sized to match);
// false when no font has it.
bool render_glyph(uint32_t code, RenderedGlyph* glyph);
// The face that draws code: the terminal's font, else a host font that has it; null when
// no font has it. Valid until close_faces.
const DrawingFace* face_for(uint32_t code);
// Renders glyph index of face (as shaped text names its glyphs); false when it cannot.
bool render_index(const DrawingFace& face, unsigned index, RenderedGlyph* glyph);
// Ends the font library; no FreeType object is left.
void close_faces();
