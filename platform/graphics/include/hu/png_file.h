// Reading and writing PNG files as 8-bit RGBA, rows top first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hu::png {

struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, row 0 at the top

    const uint8_t* pixel(unsigned x, unsigned y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

enum class ReadResult { kOk, kUnreadable, kNotPng, kTooLarge, kCorrupt };

// The largest picture read: a side of at most kMaxSide pixels and at most kMaxPixels in all
// (64 MiB decoded), checked against the header before any pixel memory is taken.
constexpr unsigned kMaxSide = 32768;
constexpr unsigned long kMaxPixels = 4096ul * 4096ul;

// Any PNG colour type and depth of a regular file, converted to 8-bit RGBA into the buffer
// that pixels_for(width, height) hands out (width * height * 4 bytes; null gives up).
ReadResult readInto(const std::string& path, const std::function<uint8_t*(unsigned, unsigned)>& pixels_for);

// readInto an Image. False when the file is not a readable PNG.
bool read(const std::string& path, Image* image);

// Writes image (alpha dropped) to a temporary file beside path and renames it over path, so
// a reader sees either the old or the new picture, never half of one.
bool writeAtomically(const std::string& path, const Image& image);

}  // namespace hu::png
