/*
 * Forwards every id query to the installed function table, and gives fixed answers when none is
 * installed: version 0xFFFF, false, size 0, not found (1) and no mapped id (0xFFFFFFFF). Only
 * valueFits is computed here, from the item's kind and its given size.
 */
#include "dorerDefaults.h"

#include <atomic>

#include "DorerItemId.h"
#include "DorerPageGetLib.h"

namespace {

std::atomic<const DorerDefaultsFunctions*> g_functions{nullptr};

// The acquire load pairs with the release store in dorerDefaults_install, so a thread that loads
// the pointer also sees the table contents written before it was installed.
const DorerDefaultsFunctions* table() { return g_functions.load(std::memory_order_acquire); }

}  // namespace

void dorerDefaults_install(const DorerDefaultsFunctions* functions) {
    g_functions.store(functions, std::memory_order_release);
}

uint16_t dorerDefaults_getVersion(uint32_t id) { return table() ? table()->getVersion(id) : 0xFFFF; }

bool dorerDefaults_isMirrorKey(uint32_t id) { return table() && table()->isMirrorKey(id); }

bool dorerDefaults_isValidId(uint32_t id) { return table() && table()->isValidId(id); }

uint32_t dorerDefaults_getSize(uint32_t id) { return table() ? table()->getSize(id) : 0; }

int dorerDefaults_getBuffer(uint32_t id, const uint8_t** data, uint16_t* length) {
    return table() ? table()->getBuffer(id, data, length) : DORER_PAGE_NOT_FOUND;
}

uint32_t dorerDefaults_mapId(uint8_t expectedMajor, uint8_t storedMajor, uint32_t id) {
    return table() ? table()->mapId(expectedMajor, storedMajor, id) : 0xFFFFFFFFu;
}

bool dorerDefaults_checkValue(uint32_t id, const uint8_t* data, uint32_t length) {
    return table() && table()->checkValue(id, data, length);
}

bool dorerDefaults_valueFits(uint32_t id, const uint8_t* data, uint32_t length, uint32_t size) {
    if (length == 0 || data == nullptr) return false;
    if (DorerItemId_kind(id) == eDorerItemKindKey) return length <= size;
    // A bit field value must be one byte that survives a round trip through the mask. With mask
    // 0x0C and a shift of 2, value 3 gives (12 & 12) >> 2 = 3 and fits, while value 4 gives (16 &
    // 12) >> 2 = 0 and does not.
    if (DorerItemId_isBitField(id)) {
        uint8_t mask = DorerItemId_bitMask(id);
        unsigned shift = DorerItemId_maskShift(mask);
        uint32_t value = data[0];
        return length == 1 && (((value << shift) & mask) >> shift) == value;
    }
    return length == size;
}
