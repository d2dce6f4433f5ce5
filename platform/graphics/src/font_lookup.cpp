/*
 * Finds installed font files through fontconfig: forCharacter builds a pattern holding one
 * character, defaultFace parses the name "sans-serif", and both hand the pattern to bestMatch.
 * bestMatch takes ownership of the pattern and destroys it on every path, applies configured and
 * default substitutions, asks for the best match and returns that match's file and face index. The
 * best match for a character may still lack it, so for forCharacter the match's charset is checked
 * and none is returned then.
 */
#include "hu/font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace hu::fonts {
namespace {

// The best match for pattern (which this takes over); with code, only a font that has it.
std::optional<FontFile> bestMatch(FcPattern* pattern, const uint32_t* code) {
    std::optional<FontFile> found;
    // A failed create or parse leaves a null pattern, which yields none.
    if (pattern == nullptr) return found;
    if (FcInit() == FcFalse) {
        FcPatternDestroy(pattern);
        return found;
    }
    // Configured and default properties are filled in before matching, as FcFontMatch expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return found;
    FcChar8* file = nullptr;
    FcCharSet* characters = nullptr;
    int index = 0;
    // Without a code, as for defaultFace, any match counts.
    bool has_code = code == nullptr || (FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch &&
                                        FcCharSetHasChar(characters, *code));
    if (has_code && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // A match without an index means the file's first face.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found = FontFile{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return found;
}

}  // namespace

std::optional<FontFile> forCharacter(uint32_t code) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* characters = FcCharSetCreate();
    // If only one of the two was created, it is destroyed before giving up.
    if (pattern == nullptr || characters == nullptr) {
        if (pattern != nullptr) FcPatternDestroy(pattern);
        if (characters != nullptr) FcCharSetDestroy(characters);
        return std::nullopt;
    }
    FcCharSetAddChar(characters, code);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);  // the pattern holds its own reference
    return bestMatch(pattern, &code);
}

std::optional<FontFile> defaultFace() {
    return bestMatch(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")), nullptr);
}

}  // namespace hu::fonts
