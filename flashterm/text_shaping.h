// Text that needs more than one glyph per character in reading order: right-to-left scripts
// (ordered with the Unicode bidirectional algorithm, FriBidi) and letters that join or carry
// marks (shaped with HarfBuzz from the font's own tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "glyph_faces.h"

// One glyph of a shaped line, in the order drawn from left to right.
struct ShapedGlyph {
    const DrawingFace* face;  // null: no font has the character
    unsigned index;           // in face; 0 (the font's "missing" glyph) when it lacks it
    uint32_t code;            // the first character of the glyph's cluster
    int x_offset;             // pixels from the pen; y up
    int y_offset;
    int advance;
};

// Whether the first length bytes of text hold a right-to-left character or a mark other than
// a combining accent (the only texts drawn differently from one glyph per character, left to
// right).
bool needs_shaping(const char* text, size_t length);
// The first length bytes of text (one line, no newline), shaped and in visual order.
std::vector<ShapedGlyph> shape_line(const char* text, size_t length);
// Whether a line may be cut before this character: never between a letter and its marks.
bool starts_cluster(uint32_t code);
// Drops the shaping fonts (before the faces under them close).
void forget_shaping_fonts();
