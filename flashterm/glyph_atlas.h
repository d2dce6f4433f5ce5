// The glyph atlas: a luminance texture whose top holds the 16 x 16 cells of U+0000..U+00FF
// and whose rows below take the other characters as they are first shown. It grows in height
// up to a limit; when full, those other characters are dropped and placed again on use.
#pragma once

#include <cstdint>
#include <vector>

// Starts an atlas of width x height (texels of 0) whose first grid_rows rows are the cells.
void atlas_reset(int width, int height, int grid_rows);
// The atlas may grow up to this height (at least its start height).
void atlas_limit_height(int max_height);
// Copies rows x columns coverage bytes to (x, y), clipped to the atlas.
void atlas_put(int x, int y, const uint8_t* coverage, int columns, int rows);
// A place for a width x height bitmap below the cells. *dropped is set when the place was
// won by dropping every glyph placed before. False when the bitmap can never fit.
bool atlas_place(int width, int height, int* x, int* y, bool* dropped);
const std::vector<uint8_t>& atlas_bytes();
// Whether texture 0 lacks something of the atlas (a glyph placed, the atlas grown or emptied).
bool atlas_needs_sync();
// Brings texture 0 up to date with the atlas; true when its size changed.
bool atlas_sync_texture();
