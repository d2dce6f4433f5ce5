// Which of the host's installed fonts to use where a program's own font falls short: a font
// for a character it lacks, or the host's default face. On this host the answer comes from
// fontconfig; a program names only characters and gets back font files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hu::fonts {

struct FontFile {
    std::string path;
    int face_index = 0;
};

// An installed font that has a glyph for code; none when no font has one.
std::optional<FontFile> forCharacter(uint32_t code);
// The host's default sans-serif face; none when no font is installed.
std::optional<FontFile> defaultFace();

}  // namespace hu::fonts
