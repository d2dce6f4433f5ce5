/*
 * Holds one FreeType library, the terminal's main face and a cache of host fallback faces, all
 * shared by the whole process. open_faces starts the library and loads the main face, or the host
 * default in its place. size_faces then sizes that face and records the point size, which face_for
 * uses when it lazily opens and sizes each fallback. A face that cannot be scaled takes its
 * nearest fixed strike, and a scale below 1 makes render_index shrink each bitmap and its metrics
 * to match. close_faces ends the library, and every face with it.
 */
#include "glyph_faces.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "glyph_bitmap.h"
#include "hu/font_lookup.h"
#include "hu/ft_modules.h"

namespace {

// The scalable size and the fixed-size match are both computed at this resolution, so the two
// agree.
constexpr FT_UInt kDpi = 120;
constexpr FT_Error kUnknownFileFormat = 2;

using Face = DrawingFace;

FT_Library g_library = nullptr;
Face g_main;
std::string g_main_file;
int g_font_size = 0;
// Host fonts by file and face index, opened on first need (a null face: cannot be used).
std::map<std::pair<std::string, int>, Face> g_fallbacks;

// The font size in 26.6 pixels at kDpi.
FT_Pos wanted_ppem(int font_size) { return static_cast<FT_Pos>(font_size) * 64 * kDpi / 72; }

// The fixed size nearest to font_size, selected; its index, or -1 when the face has none.
int select_nearest_size(FT_Face face, int font_size) {
    int nearest = -1;
    // This is in 26.6 units, like y_ppem: 12 points give 12 * 64 * 120 / 72 = 1280, which is 20
    // pixels.
    FT_Pos wanted = wanted_ppem(font_size);
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        // On a tie the earlier strike stays, since only a strictly nearer one replaces it.
        if (nearest < 0 ||
            std::labs(face->available_sizes[i].y_ppem - wanted) < std::labs(face->available_sizes[nearest].y_ppem - wanted)) {
            nearest = i;
        }
    }
    // A strike that FreeType refuses to select counts as none.
    if (nearest >= 0 && FT_Select_Size(face, nearest) != 0) nearest = -1;
    return nearest;
}

FT_Face open_face(const char* path, int index) {
    FT_Face face = nullptr;
    if (FT_New_Face(g_library, path, index, &face) != 0) return nullptr;
    return face;
}

// Sizes face to font_size points: exactly when it can be scaled, else at its nearest fixed size,
// shrunk to the asked size when larger. FreeType's error, or 0.
FT_Error size_face(Face* face, int font_size) {
    // Tried first, so a scalable face keeps scale 1 and needs no strike.
    FT_Error error = FT_Set_Char_Size(face->face, static_cast<FT_F26Dot6>(font_size) * 64, 0, kDpi, kDpi);
    if (error == 0) return 0;
    int nearest = select_nearest_size(face->face, font_size);
    if (nearest < 0) return error;
    // A 12-point request (1280) against a 32-pixel strike (2048) gives 0.625. A strike smaller
    // than asked keeps scale 1 and is drawn at its own size.
    double ratio = static_cast<double>(wanted_ppem(font_size)) / face->face->available_sizes[nearest].y_ppem;
    face->scale = ratio < 1.0 ? ratio : 1.0;
    return 0;
}

// A host font sized to match the terminal's font; null face when it cannot be used.
Face open_fallback(const hu::fonts::FontFile& file) {
    Face fallback;
    fallback.face = open_face(file.path.c_str(), file.face_index);
    // The face is sized with the point size that size_faces last recorded. A face that takes no
    // size is closed and cached as null, so its file is not tried again.
    if (fallback.face != nullptr && size_face(&fallback, g_font_size) != 0) {
        FT_Done_Face(fallback.face);
        fallback.face = nullptr;
    }
    return fallback;
}

bool render_from(const Face& face, uint32_t code, RenderedGlyph* glyph) {
    if (face.face == nullptr) return false;
    FT_UInt index = FT_Get_Char_Index(face.face, code);
    // Index 0 is FreeType's missing glyph, so it counts as not found.
    return index != 0 && render_index(face, index, glyph);
}

// In place of a font that cannot be used, the host's default face, said on standard error
// with why (a terminal without text shows nothing of the flash). False when there is none.
bool use_default_face(const std::string& asked, const char* why) {
    std::optional<hu::fonts::FontFile> host = hu::fonts::defaultFace();
    // The replacement starts at scale 1, so any earlier strike scale is dropped along with the old
    // face.
    g_main = Face{host ? open_face(host->path.c_str(), host->face_index) : nullptr};
    if (g_main.face == nullptr) {
        fprintf(stderr, "FreeType: '%s' %s and there is no default font\n", asked.c_str(), why);
        return false;
    }
    fprintf(stderr, "FreeType: '%s' %s; using the default font '%s'\n", asked.c_str(), why, host->path.c_str());
    // Recorded so that later messages and the self-check in face_for name the face in use.
    g_main_file = host->path;
    return true;
}

}  // namespace

bool render_index(const DrawingFace& face, unsigned index, RenderedGlyph* glyph) {
    // FT_LOAD_COLOR lets colour bitmaps load as BGRA, which coverage_of turns into brightness.
    if (face.face == nullptr || FT_Load_Glyph(face.face, index, FT_LOAD_RENDER | FT_LOAD_COLOR) != 0) return false;
    const FT_GlyphSlot slot = face.face->glyph;
    glyph->bitmap_width = static_cast<int>(slot->bitmap.width);
    glyph->bitmap_height = static_cast<int>(slot->bitmap.rows);
    glyph->coverage = coverage_of(slot->bitmap);
    // Metrics are in 26.6 units, and dividing by 64 drops the fraction toward zero.
    glyph->width = static_cast<int>(slot->metrics.width / 64);
    glyph->height = static_cast<int>(slot->metrics.height / 64);
    glyph->bearing_x = static_cast<int>(slot->metrics.horiBearingX / 64);
    glyph->bearing_y = static_cast<int>(slot->metrics.horiBearingY / 64);
    glyph->advance = static_cast<int>(slot->metrics.horiAdvance / 64);
    // Only a face drawn from a larger strike is shrunk, and an empty bitmap is left as it is.
    if (face.scale < 1.0 && glyph->bitmap_width > 0 && glyph->bitmap_height > 0) {
        glyph->coverage = shrink(glyph->coverage, &glyph->bitmap_width, &glyph->bitmap_height, face.scale);
        // After a shrink the size is the shrunk bitmap's own. Bearings truncate toward zero, while
        // the advance is rounded.
        glyph->width = glyph->bitmap_width;
        glyph->height = glyph->bitmap_height;
        glyph->bearing_x = static_cast<int>(glyph->bearing_x * face.scale);
        glyph->bearing_y = static_cast<int>(glyph->bearing_y * face.scale);
        glyph->advance = static_cast<int>(glyph->advance * face.scale + 0.5);
    }
    return true;
}

bool open_faces(const char* font_path) {
    FT_Error error = FT_Init_FreeType(&g_library);
    if (error != 0) {
        fprintf(stderr, "FreeType: initialisation failed, error: %d\n", error);
        g_library = nullptr;
        return false;
    }
    // A module that fails to load is reported but does not stop the start-up; loading the face
    // below shows whether it mattered.
    if ((error = hu_FT_Add_Module(g_library, HU_FT_SMOOTH_RENDERER)) != 0) {
        fprintf(stderr, "FreeType: smooth renderer module insert failed, error: %d\n", error);
    }
    if ((error = hu_FT_Add_Module(g_library, HU_FT_SFNT_MODULE)) != 0) {
        fprintf(stderr, "FreeType: sfnt module insert failed, error: %d\n", error);
    }
    if ((error = hu_FT_Add_Module(g_library, HU_FT_TRUETYPE_DRIVER)) != 0) {
        fprintf(stderr, "FreeType: TrueType font driver module insert failed, error: %d\n", error);
    }
    // Kept as the main file even if loading fails, until use_default_face replaces it with the
    // default's path.
    g_main_file = font_path;
    error = FT_New_Face(g_library, font_path, 0, &g_main.face);
    if (error == 0) return true;
    g_main.face = nullptr;
    if (error == kUnknownFileFormat) {
        printf("FreeType: unknown file format\n");
    } else {
        fprintf(stderr, "FreeType: create new face failed, error: %d\n", error);
    }
    return use_default_face(font_path, "cannot be loaded");
}

bool size_faces(int font_size, FaceMetrics* metrics) {
    g_font_size = font_size;
    // Filled from the asked size alone, so callers have metrics even when false is returned: 12
    // points give 20 for the line height and both ppems, with descender 0.
    int ppem = static_cast<int>(wanted_ppem(font_size) / 64);
    *metrics = FaceMetrics{ppem, 0, ppem, ppem};
    if (g_main.face == nullptr) return false;
    FT_Error error = FT_Set_Char_Size(g_main.face, static_cast<FT_F26Dot6>(font_size) * 64, 0, kDpi, kDpi);
    // size_face tries FT_Set_Char_Size again and then falls back to the nearest strike.
    if (error != 0 && size_face(&g_main, font_size) == 0) {
        fprintf(stderr, "FreeType: '%s' has no %d-point size (error %d); using its nearest, %ld pixels%s\n",
                g_main_file.c_str(), font_size, error, g_main.face->size->metrics.y_ppem + 0L,
                g_main.scale < 1.0 ? ", shrunk to the asked size" : "");
    } else if (error != 0) {
        // The main face takes no size at all, so it is closed and the host default is tried, which
        // must itself take the size.
        FT_Done_Face(g_main.face);
        std::string why = "takes no size (error " + std::to_string(error) + ")";
        if (!use_default_face(g_main_file, why.c_str()) || size_face(&g_main, font_size) != 0) {
            if (g_main.face != nullptr) FT_Done_Face(g_main.face);
            g_main.face = nullptr;
            return false;
        }
    }
    const FT_Size_Metrics& size = g_main.face->size->metrics;
    // Metrics come from the selected size, multiplied by the shrink scale when a larger strike is
    // used.
    metrics->line_height = static_cast<int>(size.height * g_main.scale / 64);
    metrics->descender = static_cast<int>(size.descender * g_main.scale / 64);
    metrics->x_ppem = static_cast<int>(size.x_ppem * g_main.scale + 0.5);
    metrics->y_ppem = static_cast<int>(size.y_ppem * g_main.scale + 0.5);
    // A face that reports no line height uses its pixel size instead.
    if (metrics->line_height <= 0) metrics->line_height = metrics->y_ppem;
    return true;
}

bool faces_open() { return g_main.face != nullptr; }

const DrawingFace* face_for(uint32_t code) {
    if (g_main.face == nullptr) return nullptr;
    // Characters that the main face has never reach the host lookup.
    if (FT_Get_Char_Index(g_main.face, code) != 0) return &g_main;
    std::optional<hu::fonts::FontFile> file = hu::fonts::forCharacter(code);
    // When the host names the main font's own file at face 0, that face already lacks the
    // character, so there is nothing to fall back to.
    if (!file || (file->path == g_main_file && file->face_index == 0)) return nullptr;
    auto key = std::make_pair(file->path, file->face_index);
    auto found = g_fallbacks.find(key);
    // Every looked-up file is cached, a null face included. std::map nodes do not move on
    // insertion, so the returned pointer stays valid as more fallbacks are added.
    if (found == g_fallbacks.end()) found = g_fallbacks.emplace(key, open_fallback(*file)).first;
    const Face& face = found->second;
    // The host's choice is checked against the face itself, since that face may still lack the
    // glyph.
    return face.face != nullptr && FT_Get_Char_Index(face.face, code) != 0 ? &face : nullptr;
}

bool render_glyph(uint32_t code, RenderedGlyph* glyph) {
    const DrawingFace* face = face_for(code);
    return face != nullptr && render_from(*face, code, glyph);
}

void close_faces() {
    // Cached faces are not closed one by one; FT_Done_FreeType below ends every face of the
    // library.
    g_fallbacks.clear();
    g_main.face = nullptr;  // ended with the library
    if (g_library == nullptr) return;
    FT_Error error = FT_Done_FreeType(g_library);
    if (error != 0) fprintf(stderr, "FreeType: deinitialisation failed, error: %d\n", error);
    g_library = nullptr;
}
