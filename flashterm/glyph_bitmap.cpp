/*
 * Turns FreeType glyph bitmaps into one coverage byte per pixel, rows top first, and box-filters
 * such coverage down to a smaller size. coverage_at decodes each pixel mode from a row that
 * row_start finds, taking the sign of the pitch into account.
 */
#include "glyph_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Row `row` (0 at the top) of the bitmap: a negative pitch stores the bottom row first.
const uint8_t* row_start(const FT_Bitmap& bitmap, unsigned row) {
    ptrdiff_t pitch = bitmap.pitch;
    // A negative pitch puts the bottom row first in memory, so the top row lies rows - 1 strides
    // further on, and adding the negative pitch then walks upward. With 3 rows and pitch -4, the
    // top row is at buffer + 8 and row 2 is at buffer.
    const uint8_t* top = bitmap.pitch < 0 ? bitmap.buffer - pitch * static_cast<ptrdiff_t>(bitmap.rows - 1)
                                          : bitmap.buffer;
    return top + pitch * static_cast<ptrdiff_t>(row);
}

uint8_t coverage_at(const FT_Bitmap& bitmap, const uint8_t* row, unsigned x) {
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
            // Bits run from the most significant one, so pixel 0 is bit 7; a set bit means full
            // coverage.
            return (row[x / 8] & (0x80u >> (x % 8))) != 0 ? 255 : 0;
        case FT_PIXEL_MODE_GRAY2:
            // Four pixels share a byte, the first in the top two bits; levels 0..3 times 85 give
            // 0, 85, 170 and 255.
            return static_cast<uint8_t>(((row[x / 4] >> (6 - 2 * (x % 4))) & 0x3u) * 85);
        case FT_PIXEL_MODE_GRAY4:
            // Two pixels share a byte, the first in the high nibble; 15 * 17 = 255.
            return static_cast<uint8_t>(((row[x / 2] >> (4 - 4 * (x % 2))) & 0xFu) * 17);
        case FT_PIXEL_MODE_GRAY: {
            // num_grays 256 gives 255 levels, so bytes pass unchanged. A num_grays of 0 or 1 is
            // read as 255 levels, and min caps any byte above the level count at 255.
            unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1u : 255u;
            return static_cast<uint8_t>(std::min(255u, row[x] * 255u / levels));
        }
        case FT_PIXEL_MODE_BGRA: {
            const uint8_t* p = row + 4 * x;  // premultiplied blue, green, red, alpha
            // The weights 77 + 150 + 29 add up to 256, so >> 8 keeps white at 255.
            return static_cast<uint8_t>((p[2] * 77u + p[1] * 150u + p[0] * 29u) >> 8);
        }
        default:
            return 0;
    }
}

}  // namespace

std::vector<uint8_t> coverage_of(const FT_Bitmap& bitmap) {
    std::vector<uint8_t> coverage(static_cast<size_t>(bitmap.width) * bitmap.rows, 0);
    // A bitmap without a buffer gives zeros of its stated size.
    if (bitmap.buffer == nullptr) return coverage;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const uint8_t* row = row_start(bitmap, y);
        for (unsigned x = 0; x < bitmap.width; ++x) {
            coverage[static_cast<size_t>(y) * bitmap.width + x] = coverage_at(bitmap, row, x);
        }
    }
    return coverage;
}

std::vector<uint8_t> shrink(const std::vector<uint8_t>& coverage, int* width, int* height, double scale) {
    int from_width = *width;
    int from_height = *height;
    // Each side is rounded and never falls below 1: 3 * 0.7 = 2.1 gives 2.
    int to_width = std::max(1, static_cast<int>(std::lround(from_width * scale)));
    int to_height = std::max(1, static_cast<int>(std::lround(from_height * scale)));
    std::vector<uint8_t> shrunk(static_cast<size_t>(to_width) * to_height, 0);
    for (int y = 0; y < to_height; ++y) {
        // Target row y covers source rows [y*from/to, (y+1)*from/to); from 3 to 2, row 0 takes row
        // 0 and row 1 takes rows 1 and 2. The max keeps every box at least one pixel tall, and
        // columns below work the same way.
        int y0 = y * from_height / to_height;
        int y1 = std::max(y0 + 1, (y + 1) * from_height / to_height);
        for (int x = 0; x < to_width; ++x) {
            int x0 = x * from_width / to_width;
            int x1 = std::max(x0 + 1, (x + 1) * from_width / to_width);
            unsigned sum = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) sum += coverage[static_cast<size_t>(sy) * from_width + sx];
            }
            // Integer division rounds the mean down.
            shrunk[static_cast<size_t>(y) * to_width + x] = static_cast<uint8_t>(sum / static_cast<unsigned>((y1 - y0) * (x1 - x0)));
        }
    }
    *width = to_width;
    *height = to_height;
    return shrunk;
}
