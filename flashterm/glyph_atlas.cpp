/*
 * Keeps the glyph atlas as one block of luminance bytes in memory, gives out places for glyph
 * bitmaps on shelves filled left to right, and mirrors changed rows into the bound texture.
 * Callers set the limit, reset the atlas to a size, place and atlas_put the kept glyphs, and call
 * atlas_keep_placed; other glyphs are then placed as they appear. atlas_place doubles the height
 * as needed, and once at the limit it wipes every row below the kept ones. Each change widens a
 * dirty row range. atlas_sync_texture uploads that range, or the whole atlas when its height
 * differs from the last upload.
 */
#include "glyph_atlas.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "glyphs.h"

namespace {

constexpr int kGap = 1;  // between placed glyphs, so that no quad samples a neighbour

std::vector<uint8_t> g_bytes;
int g_kept_rows = 0;  // the rows of the glyphs kept for the life of the font
bool g_keeping = true;  // glyphs being placed are kept: nothing may be dropped for them
// INT_MAX until atlas_limit is called, so until then reset cuts nothing and growth has no
// practical bound.
int g_largest = INT_MAX;
int g_shelf_x = 0;  // the shelf being filled: its left free column, top row and height
int g_shelf_y = 0;
int g_shelf_height = 0;
int g_uploaded_height = 0;  // 0: texture 0 does not hold this atlas
int g_dirty_from = 0;       // rows changed since the last upload: [from, to)
int g_dirty_to = 0;

void mark_dirty(int from, int to) {
    // An empty range (from >= to) is replaced rather than widened, so a stale bound of 0 cannot
    // stretch the range up to the top.
    if (g_dirty_from >= g_dirty_to) {
        g_dirty_from = from;
        g_dirty_to = to;
    } else {
        g_dirty_from = std::min(g_dirty_from, from);
        g_dirty_to = std::max(g_dirty_to, to);
    }
}

void drop_placed() {
    // Only the rows below the kept ones are zeroed, and the next shelf starts at the first of
    // those rows.
    size_t from = static_cast<size_t>(g_kept_rows) * g_glyphs.atlas_width;
    std::fill(g_bytes.begin() + static_cast<ptrdiff_t>(from), g_bytes.end(), 0);
    mark_dirty(g_kept_rows, g_glyphs.atlas_height);
    g_shelf_x = 0;
    g_shelf_y = g_kept_rows;
    g_shelf_height = 0;
}

}  // namespace

void atlas_limit(int largest) { g_largest = std::max(largest, 1); }

void atlas_reset(int width, int height) {
    width = std::min(width, g_largest);
    height = std::min(height, g_largest);
    g_glyphs.atlas_width = width;
    g_glyphs.atlas_height = height;
    g_bytes.assign(static_cast<size_t>(width) * height, 0);
    g_kept_rows = 0;
    g_keeping = true;
    g_shelf_x = 0;
    g_shelf_y = 0;
    g_shelf_height = 0;
    g_uploaded_height = 0;
    g_dirty_from = g_dirty_to = 0;
}

void atlas_keep_placed() {
    // The kept rows end at the bottom of the shelf filled last, gap included.
    g_kept_rows = g_shelf_y + g_shelf_height;
    g_keeping = false;
    g_shelf_x = 0;
    g_shelf_y = g_kept_rows;
    g_shelf_height = 0;
}

void atlas_put(int x, int y, const uint8_t* coverage, int columns, int rows) {
    // An x or y beyond the atlas leaves no columns or rows to copy, while the source still steps
    // by its full columns per row.
    int shown_columns = std::min(columns, g_glyphs.atlas_width - x);
    int shown_rows = std::min(rows, g_glyphs.atlas_height - y);
    for (int row = 0; row < shown_rows && shown_columns > 0; ++row) {
        memcpy(&g_bytes[static_cast<size_t>(y + row) * g_glyphs.atlas_width + x],
               coverage + static_cast<ptrdiff_t>(row) * columns, static_cast<size_t>(shown_columns));
    }
    if (shown_rows > 0) mark_dirty(y, y + shown_rows);
}

bool atlas_place(int width, int height, int* x, int* y, bool* dropped) {
    *dropped = false;
    // This is the height the atlas could double to within the limit: a height of 64 with a limit
    // of 300 doubles to 128, then to 256, and stops because 512 would pass the limit.
    int reachable = g_glyphs.atlas_height;  // heights double
    while (reachable <= g_largest / 2) reachable *= 2;
    // A bitmap too wide, or too tall to fit under the kept rows even at that height, can never be
    // placed. Refusing it here also lets the loop below end, because after full growth and a drop
    // the bitmap must fit.
    if (width + kGap > g_glyphs.atlas_width || g_kept_rows + height + kGap > reachable) return false;
    for (;;) {
        // The bitmap and its gap do not fit on the right of this shelf, so the next shelf starts
        // under the tallest bitmap of this one.
        if (g_shelf_x + width + kGap > g_glyphs.atlas_width) {  // the next shelf
            g_shelf_y += g_shelf_height;
            g_shelf_x = 0;
            g_shelf_height = 0;
        }
        if (g_shelf_y + height + kGap <= g_glyphs.atlas_height) break;
        // The height doubles while the doubled size stays within the limit. The new rows are
        // zeros, and the next sync uploads the whole atlas.
        if (g_glyphs.atlas_height <= g_largest / 2) {
            g_glyphs.atlas_height *= 2;
            g_bytes.resize(static_cast<size_t>(g_glyphs.atlas_width) * g_glyphs.atlas_height, 0);
        } else if (g_keeping) {
            return false;
        } else {
            // Dropping sends the shelf back to the first row below the kept ones, and the loop
            // tries again from there.
            drop_placed();
            *dropped = true;
        }
    }
    *x = g_shelf_x;
    *y = g_shelf_y;
    g_shelf_x += width + kGap;
    // A shelf is as tall as its tallest bitmap plus the gap below that bitmap.
    g_shelf_height = std::max(g_shelf_height, height + kGap);
    return true;
}

const std::vector<uint8_t>& atlas_bytes() { return g_bytes; }

bool atlas_needs_sync() {
    // A height unlike the uploaded one also covers a freshly reset atlas, whose uploaded height is
    // 0.
    return !g_bytes.empty() && (g_uploaded_height != g_glyphs.atlas_height || g_dirty_from < g_dirty_to);
}

bool atlas_sync_texture() {
    if (g_bytes.empty()) return false;
    // A new height means the texture storage must be made again, so the whole atlas goes up and
    // covers any dirty range.
    if (g_uploaded_height != g_glyphs.atlas_height) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, g_glyphs.atlas_width, g_glyphs.atlas_height, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, g_bytes.data());
        g_uploaded_height = g_glyphs.atlas_height;
        g_dirty_from = g_dirty_to = 0;
        return true;
    }
    if (g_dirty_from < g_dirty_to) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Only the dirty rows go up, at full width, starting from their first byte in the
        // row-major bytes.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, g_dirty_from, g_glyphs.atlas_width, g_dirty_to - g_dirty_from,
                        GL_LUMINANCE, GL_UNSIGNED_BYTE, &g_bytes[static_cast<size_t>(g_dirty_from) * g_glyphs.atlas_width]);
        g_dirty_from = g_dirty_to = 0;
    }
    // A sub-image upload keeps the texture's size.
    return false;
}
