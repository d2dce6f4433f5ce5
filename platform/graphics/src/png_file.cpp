/*
 * Reads and writes PNG files through libpng. readInto opens only a regular file, checks the 8-byte
 * signature, sets size and chunk limits, reads the header, rejects pictures over kMaxPixels and
 * sets transforms that make any input 8-bit RGBA; only then does it ask the caller's callback for
 * pixel memory and decode rows straight into it. read is readInto with an Image as the buffer.
 * writeAtomically writes RGB rows to a temporary file named with the process ID and renames it
 * over the target, removing the temporary when a later step fails.
 */
#include "hu/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "hu/secure_path.h"

namespace hu::png {
namespace {

// Closes through fclose when a File goes out of scope, including on readInto's early returns.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

namespace {

// Ancillary chunks a picture is shown without; skipped unread, so whatever size they declare
// costs nothing.
const png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0hIST\0pCAL\0sCAL\0sBIT\0";
// 1u << 20 is 1 MiB, the most libpng may allocate for one chunk; at most 32 ancillary chunks are
// cached.
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;
constexpr png_uint_32 kMaxCachedChunks = 32;

// Only a regular file is read; anything else (a FIFO without a writer, a device) would block
// or never end, so it is refused before the first read.
File openRegular(const std::string& path) {
    const int fd = hu::secure::openRegular(path, O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    // If fdopen fails the descriptor is still open and must be closed here.
    if (file == nullptr) close(fd);
    return File(file);
}

}  // namespace

ReadResult readInto(const std::string& path, const std::function<uint8_t*(unsigned, unsigned)>& pixels_for) {
    File file = openRegular(path);
    if (!file) return ReadResult::kUnreadable;
    png_byte signature[8];
    // A short file or a wrong signature is kNotPng, before any libpng state exists.
    if (fread(signature, 1, sizeof signature, file.get()) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
        return ReadResult::kNotPng;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return ReadResult::kUnreadable;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return ReadResult::kUnreadable;
    }
    std::vector<png_bytep> rows;
    // Any libpng error in the calls below jumps back here, frees libpng's state and returns
    // kCorrupt; the file closes through its File.
    if (setjmp(png_jmpbuf(png))) {  // libpng has printed why
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadResult::kCorrupt;
    }
    png_init_io(png, file.get());
    // Tells libpng the 8 signature bytes were already read.
    png_set_sig_bytes(png, 8);
    // A side beyond the limit fails in the header, a picture of too many pixels right after it.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    // The first call drops every unknown chunk; the second drops the listed known ones too.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                static_cast<int>(sizeof kIgnoredChunks / 5));
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // The product is taken in 64 bits, so 32768 x 32768 cannot overflow; 4096 x 4097 already
    // exceeds kMaxPixels.
    if (static_cast<unsigned long long>(width) * height > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadResult::kTooLarge;
    }
    png_set_expand(png);  // palette, low-depth grey and tRNS to full channels
    // With these transforms every pixel comes out as 4 bytes: 16-bit channels cut to 8, grey
    // copied to RGB and an opaque 0xff alpha added where there is none.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Lets png_read_image run every interlace pass over the full rows.
    png_set_interlace_handling(png);
    // Applies the transforms to info before any row is read.
    png_read_update_info(png, info);

    // The callback sees the size only after every limit check; null gives kTooLarge.
    uint8_t* pixels = pixels_for(width, height);
    if (pixels == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadResult::kTooLarge;
    }
    rows.resize(height);
    // Row y starts y * width * 4 bytes in, e.g. row 3 of a 10-pixel-wide picture at byte 120.
    for (unsigned y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return ReadResult::kOk;
}

bool read(const std::string& path, Image* image) {
    return readInto(path, [image](unsigned width, unsigned height) {
               image->width = width;
               image->height = height;
               // The size is stored before decoding, so a failed read can leave it set while read
               // returns false.
               image->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
               return image->rgba.data();
           }) == ReadResult::kOk;
}

bool writeAtomically(const std::string& path, const Image& image) {
    // The temporary sits beside path, so the rename stays on one file system; the process ID keeps
    // writers in different processes apart.
    std::string temporary = path + ".tmp." + std::to_string(getpid());
    const int fd = hu::secure::createTemporary(temporary, 0644);
    File file(fd >= 0 ? fdopen(fd, "wb") : nullptr);
    // A descriptor that fdopen did not take over is closed here.
    if (fd >= 0 && !file) close(fd);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // setjmp is only reached once info exists, since || stops early; a libpng error in a later
    // write call also lands here, closing and removing the temporary.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        file.reset();
        unlink(temporary.c_str());
        return false;
    }
    png_init_io(png, file.get());
    // Captures are written every second: favour speed over size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are handed over as RGBA; the filler after each pixel is stripped so the file gets RGB.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (unsigned y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.pixel(0, y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushes buffered data to catch write errors before the rename makes the file visible.
    if (fflush(file.get()) != 0) {
        file.reset();
        unlink(temporary.c_str());
        return false;
    }
    file.reset();
    // On failure the old picture stays at path and the temporary is removed.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace hu::png
