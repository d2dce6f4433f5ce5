// Glyph bitmaps of every FreeType pixel mode as atlas coverage, read row by row by pitch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "glyph_bitmap.h"

namespace {

// One bitmap in FreeType's layout, with the coverage it must yield; pitch is the byte count per
// stored row, and it is negative when the bottom row is stored first.
struct Case {
    const char* name;
    unsigned char pixel_mode;
    unsigned width;
    unsigned rows;
    int pitch;
    std::vector<uint8_t> buffer;    // as FreeType stores it
    std::vector<uint8_t> expected;  // width x rows coverage, rows top first
};

TEST(GlyphBitmap, EveryPixelModeBecomesCoverageRowByRowByPitch) {
    // Mono bits run from the most significant bit, leftmost pixel first: 0xA0 0x40 gives pixels
    // 1,0,1,0,0,0,0,0,0,1 for a width of 10, and the last six bits of each row go unread.
    const std::vector<uint8_t> two_mono_rows = {0xA0, 0x40, 0xFF, 0xC0};  // row bytes beyond the width: padding
    const std::vector<uint8_t> mono_top = {255, 0, 255, 0, 0, 0, 0, 0, 0, 255};
    const std::vector<uint8_t> mono_bottom = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    auto rows = [](std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // Grey levels scale to 255: 2-bit values step by 85 (0x1B reads 0, 1, 2, 3), and 4-bit values
    // step by 17 (nibble 8 gives 136).
    const Case cases[] = {
        {"mono", FT_PIXEL_MODE_MONO, 10, 2, 2, two_mono_rows, rows(mono_top, mono_bottom)},
        {"mono, bottom row stored first", FT_PIXEL_MODE_MONO, 10, 2, -2, two_mono_rows, rows(mono_bottom, mono_top)},
        {"mono, padded rows", FT_PIXEL_MODE_MONO, 3, 2, 4, {0xE0, 0xFF, 0xFF, 0xFF, 0x40, 0xFF, 0xFF, 0xFF},
         {255, 255, 255, 0, 255, 0}},
        {"grey, 2 bits", FT_PIXEL_MODE_GRAY2, 5, 1, 2, {0x1B, 0xC0}, {0, 85, 170, 255, 255}},
        {"grey, 4 bits", FT_PIXEL_MODE_GRAY4, 3, 1, 2, {0x0F, 0x8F}, {0, 255, 136}},
        {"grey, 8 bits, padded rows", FT_PIXEL_MODE_GRAY, 3, 2, 4, {0, 128, 255, 0xEE, 7, 8, 9, 0xEE},
         {0, 128, 255, 7, 8, 9}},
        {"colour", FT_PIXEL_MODE_BGRA, 3, 1, 12, {0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}, {76, 255, 0}},
        {"sub-pixel (no coverage)", FT_PIXEL_MODE_LCD, 1, 1, 3, {255, 255, 255}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the bitmap's buffer pointer is not const.
        std::vector<uint8_t> buffer = c.buffer;
        FT_Bitmap bitmap{};
        bitmap.pixel_mode = c.pixel_mode;
        bitmap.width = c.width;
        bitmap.rows = c.rows;
        bitmap.pitch = c.pitch;
        bitmap.num_grays = 256;
        bitmap.buffer = buffer.data();
        EXPECT_EQ(coverage_of(bitmap), c.expected);
    }
}

TEST(GlyphBitmap, ShrinkingAveragesWhatEachPixelCovers) {
    std::vector<uint8_t> checks(16);
    // A 4 by 4 checkerboard: each 2 by 2 block holds two 255s and two 0s, and their average, 510 /
    // 4, comes out as 127.
    for (int i = 0; i < 16; ++i) checks[static_cast<size_t>(i)] = ((i / 4 + i % 4) % 2) != 0 ? 255 : 0;
    int width = 4, height = 4;
    EXPECT_EQ(shrink(checks, &width, &height, 0.5), std::vector<uint8_t>(4, 127));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    width = 3;
    height = 1;
    // A factor of 0.1 on a width of 3 would give zero pixels; the result keeps one.
    EXPECT_EQ(shrink({255, 255, 255}, &width, &height, 0.1), std::vector<uint8_t>{255}) << "never below one pixel";
}

}  // namespace
