// The glyph atlas: a luminance texture whose glyphs sit on shelves, each in a room of its own
// bitmap's size. Those kept for the life of the font (U+0000..U+00FF and the replacement glyph)
// come first; the other characters follow as they are first shown. It grows in height up to
// a limit; when full, those other characters are dropped and placed again on use.
#pragma once

#include <cstdint>
#include <vector>

// The largest width and height the atlas may take (texels the text shader addresses exactly).
void atlas_limit(int largest);
// Starts an empty atlas of width x height texels of 0, each cut to the limit.
void atlas_reset(int width, int height);
// What is placed so far is kept when the atlas is full; later glyphs go below it.
void atlas_keep_placed();
// Copies rows x columns coverage bytes to (x, y), clipped to the atlas.
void atlas_put(int x, int y, const uint8_t* coverage, int columns, int rows);
// A place for a width x height bitmap. *dropped is set when the place was won by dropping
// every glyph placed since the kept ones. False when the bitmap can never fit.
bool atlas_place(int width, int height, int* x, int* y, bool* dropped);
const std::vector<uint8_t>& atlas_bytes();
// Whether texture 0 lacks something of the atlas (a glyph placed, the atlas grown or emptied).
bool atlas_needs_sync();
// Brings texture 0 up to date with the atlas; true when its size changed.
bool atlas_sync_texture();
