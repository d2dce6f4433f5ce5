// Where a coding item's value lies in its block, so that writes of a block and of its functions
// can be ordered and read back as one: a whole block, a run of bytes, or bits of one byte.
#pragma once

#include <cstdint>
#include <vector>

#include "qf/CQFBuffer.h"

struct SDorerItemSpan {
    uint32_t mBlock = 0;
    uint32_t mOffset = 0;  // first byte in the block's data
    uint32_t mLength = 0;  // bytes
    uint8_t mMask = 0xFF;  // the bits of each byte the item holds
};

// The span of a coding block or function holding a value of that length (a block's length is
// its value's); false for any other item kind.
bool DorerItemSpan_get(uint32_t id, uint32_t length, SDorerItemSpan& span);
bool DorerItemSpan_overlaps(const SDorerItemSpan& a, const SDorerItemSpan& b);
// Every bit of inner lies within outer.
bool DorerItemSpan_covers(const SDorerItemSpan& outer, const SDorerItemSpan& inner);

// The item's value as the bytes of its span (a field value moved to its bits).
std::vector<uint8_t> DorerItemSpan_bytesOf(uint32_t id, const CQFBuffer& value);
// Writes the bits of from that lie in to's span into to's bytes; true when any did.
bool DorerItemSpan_overlay(const SDorerItemSpan& to, std::vector<uint8_t>& toBytes, const SDorerItemSpan& from,
                           const std::vector<uint8_t>& fromBytes);
// The item's value from the bytes of its span (a bit field's field value).
CQFBuffer DorerItemSpan_valueOf(uint32_t id, const std::vector<uint8_t>& bytes);
