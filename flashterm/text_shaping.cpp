#include "text_shaping.h"

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "text_chars.h"

namespace {

// HarfBuzz fonts over the faces, made on first use. Hinted advances, as the glyphs are drawn.
std::map<const DrawingFace*, hb_font_t*> g_fonts;

hb_font_t* font_of(const DrawingFace* face) {
    auto found = g_fonts.find(face);
    if (found != g_fonts.end()) return found->second;
    hb_font_t* font = hb_ft_font_create_referenced(face->face);
    hb_ft_font_set_load_flags(font, FT_LOAD_DEFAULT);
    return g_fonts.emplace(face, font).first->second;
}

bool is_mark(uint32_t code) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), code)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

// A run of characters [from, to) of one embedding level drawn from one face.
struct Run {
    size_t from;
    size_t to;
    FriBidiLevel level;
    const DrawingFace* face;
};

// Pixels of a 26.6 position of face, brought to the terminal's size.
int pixels(hb_position_t position, const DrawingFace* face) {
    return static_cast<int>(std::lround(position * face->scale / 64.0));
}

// The runs' glyphs, shaped: each run in its direction, with the whole line as context (Arabic
// letters join across the ends of runs).
void shape_run(const std::vector<uint32_t>& codes, const Run& run, std::vector<ShapedGlyph>* out) {
    if (run.face == nullptr) {
        for (size_t i = run.from; i < run.to; ++i) out->push_back({nullptr, 0, codes[i], 0, 0, 0});
        return;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_codepoints(buffer, codes.data(), static_cast<int>(codes.size()), static_cast<unsigned>(run.from),
                             static_cast<int>(run.to - run.from));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, (run.level & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Latin text keeps the look of the glyph by glyph path: no kerning, no optional ligatures.
    static const hb_feature_t kFeatures[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u},
                                             {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                             {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
    hb_shape(font_of(run.face), buffer, kFeatures, sizeof kFeatures / sizeof kFeatures[0]);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
        out->push_back({run.face, infos[i].codepoint, codes[infos[i].cluster], pixels(positions[i].x_offset, run.face),
                        pixels(positions[i].y_offset, run.face), pixels(positions[i].x_advance, run.face)});
    }
    hb_buffer_destroy(buffer);
}

}  // namespace

bool needs_shaping(const char* text, size_t length) {
    for (size_t at = 0; at < length;) {
        TextChar c = next_char(text + at);
        // Combining accents of the Latin, Greek and Cyrillic kind sit well enough on their
        // letters glyph by glyph, so such text keeps its look.
        if (FRIBIDI_IS_RTL(fribidi_get_bidi_type(c.code)) || (is_mark(c.code) && !is_combining(c.code))) return true;
        at += static_cast<size_t>(c.length);
    }
    return false;
}

bool starts_cluster(uint32_t code) { return !is_mark(code) && code != 0x200C && code != 0x200D; }

std::vector<ShapedGlyph> shape_line(const char* text, size_t length) {
    std::vector<uint32_t> codes;
    for (size_t at = 0; at < length;) {
        TextChar c = next_char(text + at);
        codes.push_back(c.code);
        at += static_cast<size_t>(c.length);
    }
    const auto n = static_cast<FriBidiStrIndex>(codes.size());
    std::vector<FriBidiCharType> types(codes.size());
    std::vector<FriBidiBracketType> brackets(codes.size());
    std::vector<FriBidiLevel> levels(codes.size(), 0);
    fribidi_get_bidi_types(codes.data(), n, types.data());
    fribidi_get_bracket_types(codes.data(), n, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;  // from the line's first strong character
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0) {
        std::fill(levels.begin(), levels.end(), 0);
    }

    // Marks, joiners and controls stay with the face of the character before them.
    std::vector<Run> runs;
    for (size_t i = 0; i < codes.size(); ++i) {
        bool follows = i > 0 && (!starts_cluster(codes[i]) || is_control(codes[i]) || is_format(codes[i]));
        const DrawingFace* face = follows ? runs.back().face : face_for(codes[i]);
        if (runs.empty() || runs.back().level != levels[i] || runs.back().face != face) {
            runs.push_back({i, i + 1, levels[i], face});
        } else {
            runs.back().to = i + 1;
        }
    }
    // Visual order: from the highest level down to the lowest odd level on the line, every
    // stretch of runs at that level or above is reversed.
    int highest = 0;
    int lowest = INT_MAX;
    for (const Run& run : runs) {
        highest = std::max(highest, static_cast<int>(run.level));
        lowest = std::min(lowest, static_cast<int>(run.level));
    }
    for (int level = highest; level >= (lowest | 1); --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < runs.size() && runs[end].level >= level) ++end;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    std::vector<ShapedGlyph> glyphs;
    for (const Run& run : runs) shape_run(codes, run, &glyphs);
    return glyphs;
}

void forget_shaping_fonts() {
    for (auto& [face, font] : g_fonts) hb_font_destroy(font);
    g_fonts.clear();
}
