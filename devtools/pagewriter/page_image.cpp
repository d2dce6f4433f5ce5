/*
 * Collects keyed blocks in insertion order and serialises them. The output is a version byte, a
 * u16 table size in bytes (6 per entry), each entry's u32 key and u16 length, then the blocks
 * joined in the same order. The coding and adjust helpers shape their blocks, then pass them
 * through add().
 */
#include "pagewriter/page_image.h"

#include <stdexcept>

namespace hu::pagewriter {

namespace {

// Stores the low byte first and keeps only the low 16 bits of value.
void putU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    // Low half first, so the key comes out little-endian, like the u16 fields.
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

constexpr uint32_t kAdjustKey = 0x80000000;
constexpr size_t kAdjustHeaderSize = 12;
constexpr size_t kAdjustVersionByte = 8;

}  // namespace

PageImage& PageImage::add(uint32_t key, const std::vector<uint8_t>& block) {
    // Only the length is checked; a key added twice gets two table entries and two blocks.
    if (block.size() > 0xFFFF) throw std::length_error("page block longer than a table entry can describe");
    entries_.push_back({key, block});
    return *this;
}

PageImage& PageImage::addCodingBlock(uint32_t number, uint16_t version, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> block;
    putU16(block, version);
    block.insert(block.end(), data.begin(), data.end());
    return add(number, block);
}

PageImage& PageImage::addAdjust(uint8_t version, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> block(kAdjustHeaderSize, 0xFF);
    // Bytes 0-7 and 9-11 of the header stay 0xFF.
    block[kAdjustVersionByte] = version;
    block.insert(block.end(), image.begin(), image.end());
    return add(kAdjustKey, block);
}

std::vector<uint8_t> PageImage::build(uint8_t pageVersion) const {
    std::vector<uint8_t> page{pageVersion};
    // The table size counts bytes, not entries: 3 entries give 18.
    putU16(page, static_cast<uint32_t>(entries_.size() * 6));
    for (const Entry& entry : entries_) {
        putU32(page, entry.key);
        putU16(page, static_cast<uint32_t>(entry.block.size()));
    }
    for (const Entry& entry : entries_) page.insert(page.end(), entry.block.begin(), entry.block.end());
    return page;
}

}  // namespace hu::pagewriter
