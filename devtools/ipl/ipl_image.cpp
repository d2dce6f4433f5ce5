/*
 * Builds a 0xFF-filled IPL area with one copy in each region. Each copy gets little-endian header
 * words and a filler program pattern. It also gets big-endian bzip2-style CRCs over the header and
 * the program, as its options ask.
 */
#include "ipl_image.h"

#include "hu/crc32.h"

namespace {

using namespace hu::ipl;

void putWord(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void buildCopy(uint8_t* region, const IplCopy& copy) {
    putWord(region + kHwIdOffset, copy.hw_id);
    // Without a signature, magic 1 has its lowest bit flipped and magic 2 is zero, so neither
    // magic matches.
    putWord(region + kMagic1Offset, copy.signature ? kMagic1 : kMagic1 ^ 1);
    putWord(region + kMagic2Offset, copy.signature ? kMagic2 : 0);
    putWord(region + kLengthOffset, copy.length);
    putWord(region + kVersionOffset, copy.version);
    putWord(region + kOptionsOffset, copy.options);
    // Computed after the header words are stored, so this CRC covers every byte from the region
    // start up to its own field.
    if (copy.options & kOptionHeaderCrc) putBigEndian(region + kHeaderCrcOffset, hu::crc32Bzip2(region, kHeaderCrcOffset));

    // Program bytes stop at the region end. Each byte is i*7+version truncated to 8 bits: at
    // i=0x100 with version 1, 0x701 gives 0x01.
    uint32_t program_end = copy.length < kRegionSize ? copy.length : kRegionSize;
    for (uint32_t i = kHeaderEnd; i < program_end; ++i) region[i] = static_cast<uint8_t>(i * 7 + copy.version);
    uint32_t start = (copy.options & kOptionHeaderCrc) ? kHeaderEnd : 0;
    // With a header CRC, the program CRC skips the header. The CRC is stored right after the
    // program, and is written only when those 4 bytes fit inside the region.
    if ((copy.options & kOptionProgramCrc) && copy.length >= start && copy.length <= kRegionSize - 4) {
        putBigEndian(region + copy.length, hu::crc32Bzip2(region + start, copy.length - start));
    }
}

}  // namespace

void putBigEndian(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::vector<uint8_t> buildIplArea(const IplCopy copies[kRegionCount]) {
    std::vector<uint8_t> area(kAreaSize, 0xFF);
    for (int region = 0; region < kRegionCount; ++region) buildCopy(area.data() + regionOffset(region), copies[region]);
    return area;
}
