// Rendered glyph bitmaps as the coverage bytes of the luminance atlas (0 nothing, 255 full).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

// Coverage of a bitmap in any of FreeType's pixel modes: bitmap.width x bitmap.rows bytes, rows
// top first, each row read by the bitmap's pitch and never past its width. 1-bit, 2-bit,
// 4-bit and 8-bit grey become 0..255; a colour (BGRA) glyph becomes its brightness, so its
// picture stays recognisable in one colour. Modes without a coverage give zeros.
std::vector<uint8_t> coverage_of(const FT_Bitmap& bitmap);

// A coverage bitmap shrunk by scale (0 < scale <= 1), each pixel the mean of what it covers;
// *width and *height become the new size.
std::vector<uint8_t> shrink(const std::vector<uint8_t>& coverage, int* width, int* height, double scale);
