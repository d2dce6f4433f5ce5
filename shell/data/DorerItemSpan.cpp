/*
 * Places a coding block or function in its block's bytes and moves values between an item's own
 * form and the bytes of its span. Spans are compared with overlaps and covers. overlay copies the
 * shared bits from one span's bytes into another's, which is how a block read and the writes of
 * its functions are combined.
 */
#include "DorerItemSpan.h"

#include <algorithm>

#include "DorerItemId.h"

bool DorerItemSpan_get(uint32_t id, uint32_t length, SDorerItemSpan& span) {
    switch (DorerItemId_kind(id)) {
        // A block starts at byte 0, and its length is taken from the value, with every bit held.
        case eDorerItemKindCodingBlock: span = {id, 0, length, 0xFF}; return true;
        case eDorerItemKindCodingFunction:
            // A function's place comes wholly from its id, so the length argument is not used for
            // it. Only a bit field gets a mask narrower than 0xFF.
            span = {DorerItemId_blockNumber(id), DorerItemId_byteOffset(id), DorerItemId_fieldLength(id),
                    DorerItemId_isBitField(id) ? DorerItemId_bitMask(id) : uint8_t{0xFF}};
            return true;
        default: return false;
    }
}

bool DorerItemSpan_overlaps(const SDorerItemSpan& a, const SDorerItemSpan& b) {
    // Two spans overlap when they are in the same block, share at least one mask bit, and have
    // intersecting byte ranges. For example, bytes 2 and 3 with mask 0xFF and byte 3 with mask
    // 0x0C overlap at byte 3.
    return a.mBlock == b.mBlock && (a.mMask & b.mMask) != 0 && a.mOffset < b.mOffset + b.mLength &&
           b.mOffset < a.mOffset + a.mLength;
}

bool DorerItemSpan_covers(const SDorerItemSpan& outer, const SDorerItemSpan& inner) {
    return outer.mBlock == inner.mBlock && (inner.mMask & ~outer.mMask) == 0 && outer.mOffset <= inner.mOffset &&
           inner.mOffset + inner.mLength <= outer.mOffset + outer.mLength;
}

std::vector<uint8_t> DorerItemSpan_bytesOf(uint32_t id, const CQFBuffer& value) {
    std::vector<uint8_t> bytes(value.getData(), value.getData() + value.getSize());
    if (DorerItemId_isBitField(id) && bytes.size() == 1) {
        const uint8_t mask = DorerItemId_bitMask(id);
        // A one-byte field value is shifted up to the mask's bits, and anything outside the mask
        // is cleared.
        bytes[0] = static_cast<uint8_t>((bytes[0] << DorerItemId_maskShift(mask)) & mask);
    }
    return bytes;
}

bool DorerItemSpan_overlay(const SDorerItemSpan& to, std::vector<uint8_t>& toBytes, const SDorerItemSpan& from,
                           const std::vector<uint8_t>& fromBytes) {
    if (!DorerItemSpan_overlaps(to, from)) return false;
    // Only bits both spans hold are written. For example, with to at 0xFF and from at 0x0C, byte 3
    // keeps its other bits and takes bits 2 and 3 from from.
    const uint8_t mask = to.mMask & from.mMask;
    const uint32_t first = std::max(to.mOffset, from.mOffset);
    const uint32_t end = std::min(to.mOffset + to.mLength, from.mOffset + from.mLength);
    bool written = false;
    for (uint32_t at = first; at < end; ++at) {
        const uint32_t t = at - to.mOffset, f = at - from.mOffset;
        if (t >= toBytes.size() || f >= fromBytes.size()) continue;  // a value shorter than its span
        toBytes[t] = static_cast<uint8_t>((toBytes[t] & ~mask) | (fromBytes[f] & mask));
        written = true;
    }
    return written;
}

CQFBuffer DorerItemSpan_valueOf(uint32_t id, const std::vector<uint8_t>& bytes) {
    CQFBuffer value(bytes.data(), bytes.size());
    // Only a one-byte bit field value is converted back to its field value; other values are
    // returned as the bytes themselves.
    if (DorerItemId_isBitField(id) && bytes.size() == 1) value[0] = DorerItemId_fieldValue(id, bytes[0]);
    return value;
}
