/*
 * Keeps the server's settings as checked files in one data directory: one file per partition, one
 * for the last change id and one for the accepted changes. load reads them all back, giving each
 * partition a condition and, only when it decodes, fits the rules and has a matching major
 * version, its blocks. write, writeLastChangeId and writeAccepted encode their data, replace the
 * file and update the in-memory copy only after the write succeeded. prepare creates the directory
 * and must have succeeded before the first write.
 */
#include "partition_storage.h"

#include <cstdio>

#include "DSYSDorerStorageType.h"
#include "DorerItemId.h"
#include "checked_file.h"
#include "hu/path.h"

namespace hu::sysetsrv {

namespace {

constexpr const char* kChangeIdFile = "changeid";
constexpr const char* kAcceptedFile = "accepted";  // last change id i32, then per change: id u32, length u16, bytes
constexpr size_t kPartitionHeaderSize = 12;  // storage type u32, data version u16, erase counter u16, reserved u32
constexpr size_t kBlockHeaderSize = 6;       // key u32, length u16

void putLe(std::vector<uint8_t>& out, uint32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads count bytes little-endian from the last byte down: bytes 34 12 with count 2 give 0x1234.
uint32_t getLe(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
    return value;
}

// Writes the layout of kPartitionHeaderSize and kBlockHeaderSize with the reserved field zeroed,
// which decodePartition reads back.
std::vector<uint8_t> encodePartition(const Partition& partition, uint16_t eraseCounter,
                                     const std::vector<PageBlock>& blocks) {
    std::vector<uint8_t> out;
    putLe(out, partition.storage, 4);
    putLe(out, partition.dataVersion, 2);
    putLe(out, eraseCounter, 2);
    putLe(out, 0, 4);
    for (const PageBlock& block : blocks) {
        putLe(out, block.key, 4);
        putLe(out, static_cast<uint32_t>(block.bytes.size()), 2);
        out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    }
    return out;
}

// False when the content is not a partition of this storage type or a block leaves it.
bool decodePartition(const std::vector<uint8_t>& content, Partition& partition) {
    // The stored storage type must match the partition being loaded, so a file placed under
    // another partition's name is rejected.
    if (content.size() < kPartitionHeaderSize || getLe(content, 0, 4) != partition.storage) return false;
    partition.storedVersion = static_cast<uint16_t>(getLe(content, 4, 2));
    partition.eraseCounter = static_cast<uint16_t>(getLe(content, 6, 2));
    partition.blocks.clear();
    for (size_t at = kPartitionHeaderSize; at < content.size();) {
        // Each block needs a whole 6-byte header and then its full length in bytes; a short tail
        // makes the whole partition undecodable.
        if (content.size() - at < kBlockHeaderSize) return false;
        uint32_t key = getLe(content, at, 4);
        size_t length = getLe(content, at + 4, 2);
        at += kBlockHeaderSize;
        if (length > content.size() - at) return false;
        partition.blocks.push_back({key, std::vector<uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(at),
                                                              content.begin() + static_cast<std::ptrdiff_t>(at + length))});
        at += length;
    }
    // dataSize counts block headers and bytes, everything after the partition header.
    partition.dataSize = static_cast<uint16_t>(content.size() - kPartitionHeaderSize);
    return true;
}

// False when a change leaves the content.
bool decodeAccepted(const std::vector<uint8_t>& content, int32_t& lastChangeId, std::vector<SDorerItemChange>& changes) {
    // Appends to changes without clearing it; load clears accepted_ before calling.
    if (content.size() < 4) return false;
    // An id of -1 is stored as FFFFFFFF and comes back as -1 through the signed cast.
    lastChangeId = static_cast<int32_t>(getLe(content, 0, 4));
    for (size_t at = 4; at < content.size();) {
        if (content.size() - at < kBlockHeaderSize) return false;
        const uint32_t id = getLe(content, at, 4);
        const size_t length = getLe(content, at + 4, 2);
        at += kBlockHeaderSize;
        if (length > content.size() - at) return false;
        changes.push_back({id, CQFBuffer(content.data() + at, length)});
        at += length;
    }
    return true;
}

// A partition fits only when every block's key belongs to this partition's storage type under the
// rules and the rules accept the block; a partition without blocks fits.
bool blocksFit(const Partition& partition, const CatalogueRules& rules) {
    for (const PageBlock& block : partition.blocks) {
        if (rules.partitionOf(block.key) != partition.storage || !rules.blockFits(block)) return false;
    }
    return true;
}

}  // namespace

PartitionStorage::PartitionStorage(std::string directory) : directory_(std::move(directory)) {
    // Each entry gives the storage type, the file name in the data directory and the compiled data
    // version the stored one is checked against; Flash and Early share one version.
    partitions_ = {
        {DSYSDorerTypes::Flash, 0, "flash.part", kCompiledVersions.mQfsdVersion},
        {DSYSDorerTypes::Eeprom, 1, "eeprom.part", kCompiledVersions.mCbVersion},
        {DSYSDorerTypes::Adjust, 2, "adjust.part", kCompiledVersions.mAdjustVersion},
        {DSYSDorerTypes::Early, 3, "early.part", kCompiledVersions.mQfsdVersion},
    };
}

bool PartitionStorage::prepare(std::string& error) {
    if (makeDirs(directory_)) return true;
    error = "cannot use the data directory " + directory_;
    return false;
}

std::string PartitionStorage::pathOf(uint32_t storage) const {
    for (const Partition& partition : partitions_) {
        if (partition.storage == storage) return directory_ + "/" + partition.fileName;
    }
    return {};
}

Partition* PartitionStorage::find(uint32_t storage) {
    for (Partition& partition : partitions_) {
        if (partition.storage == storage) return &partition;
    }
    return nullptr;
}

void PartitionStorage::loadPartition(Partition& partition, const CatalogueRules& rules) {
    std::vector<uint8_t> content;
    // Every field taken from the file is reset first so nothing from an earlier load survives a
    // failure; storedVersion stays 0xFFFF whenever no file was decoded.
    partition.present = false;
    partition.blocks.clear();
    partition.dataSize = 0;
    partition.storedVersion = 0xFFFF;
    switch (readCheckedFile(pathOf(partition.storage), content)) {
        // A missing file is an available but empty partition that is not present; present is set
        // only on the fully checked path below.
        case FileRead::kAbsent: partition.condition = DSYSDorerAdmin::EPartitionCondition_eAvailable; return;
        case FileRead::kUnreadable: partition.condition = DSYSDorerAdmin::EPartitionCondition_eInAccessible; return;
        case FileRead::kDamaged: partition.condition = DSYSDorerAdmin::EPartitionCondition_eCorrupted; return;
        case FileRead::kValid: break;
    }
    // decodePartition may have pushed blocks before failing; they are cleared at the end.
    if (!decodePartition(content, partition) || !blocksFit(partition, rules)) {
        partition.condition = DSYSDorerAdmin::EPartitionCondition_eCorrupted;
    } else if (DorerItemId_major(partition.storedVersion) != DorerItemId_major(partition.dataVersion)) {
        partition.condition = DSYSDorerAdmin::EPartitionCondition_eBadVersion;
    } else {
        partition.condition = DSYSDorerAdmin::EPartitionCondition_eAvailable;
        partition.present = true;
        return;
    }
    partition.blocks.clear();  // never use what could not be trusted
    partition.dataSize = 0;
}

void PartitionStorage::load(const CatalogueRules& rules) {
    for (Partition& partition : partitions_) loadPartition(partition, rules);
    std::vector<uint8_t> content;
    lastChangeId_ = -1;
    // A change-id file that is missing, damaged or not exactly 4 bytes of content leaves
    // lastChangeId_ at -1.
    if (readCheckedFile(directory_ + "/" + kChangeIdFile, content) == FileRead::kValid && content.size() == 4) {
        lastChangeId_ = static_cast<int32_t>(getLe(content, 0, 4));
    }
    acceptedChangeId_ = -1;
    accepted_.clear();
    content.clear();
    const FileRead read = readCheckedFile(directory_ + "/" + kAcceptedFile, content);
    // A missing accepted file is not damaged and gives an empty list with id -1; a damaged,
    // unreadable or undecodable one sets acceptedDamaged_ and also ends with nothing.
    acceptedDamaged_ = read == FileRead::kDamaged || read == FileRead::kUnreadable ||
                       (read == FileRead::kValid && !decodeAccepted(content, acceptedChangeId_, accepted_));
    if (acceptedDamaged_) {
        acceptedChangeId_ = -1;
        accepted_.clear();
    }
}

bool PartitionStorage::write(uint32_t storage, const std::vector<PageBlock>& blocks, std::string& error) {
    Partition* partition = find(storage);
    if (partition == nullptr) {
        error = "no partition of storage type " + std::to_string(storage);
        return false;
    }
    std::string path = pathOf(storage);
    // A file that failed to load is first moved aside with a .rejected suffix so its bytes are
    // kept; a failed rename is ignored and the write goes ahead.
    if (partition->condition == DSYSDorerAdmin::EPartitionCondition_eCorrupted || partition->condition == DSYSDorerAdmin::EPartitionCondition_eBadVersion) {
        std::rename(path.c_str(), (path + ".rejected").c_str());
    }
    // The erase counter wraps in 16 bits: 65535 becomes 0.
    uint16_t eraseCounter = static_cast<uint16_t>(partition->eraseCounter + 1);
    std::vector<uint8_t> content = encodePartition(*partition, eraseCounter, blocks);
    if (!writeCheckedFile(path, content, error)) return false;
    // The in-memory partition changes only once the file is on disk, so a failed write leaves it
    // as loaded.
    partition->condition = DSYSDorerAdmin::EPartitionCondition_eAvailable;
    partition->present = true;
    partition->storedVersion = partition->dataVersion;
    partition->eraseCounter = eraseCounter;
    // Matches the dataSize decodePartition computes when this file is read back.
    partition->dataSize = static_cast<uint16_t>(content.size() - kPartitionHeaderSize);
    partition->blocks = blocks;
    return true;
}

bool PartitionStorage::writeLastChangeId(int32_t changeId, std::string& error) {
    std::vector<uint8_t> content;
    // A negative id such as -1 is written as its 32-bit two's complement, which load turns back
    // into -1.
    putLe(content, static_cast<uint32_t>(changeId), 4);
    if (!writeCheckedFile(directory_ + "/" + kChangeIdFile, content, error)) return false;
    lastChangeId_ = changeId;
    return true;
}

bool PartitionStorage::writeAccepted(int32_t lastChangeId, const std::vector<SDorerItemChange>& changes,
                                     std::string& error) {
    std::vector<uint8_t> content;
    putLe(content, static_cast<uint32_t>(lastChangeId), 4);
    for (const SDorerItemChange& change : changes) {
        putLe(content, change.mItemId, 4);
        putLe(content, static_cast<uint32_t>(change.mData.getSize()), 2);
        // An empty change writes only its item id and a zero length.
        if (change.mData.getSize() != 0) {
            content.insert(content.end(), change.mData.getData(), change.mData.getData() + change.mData.getSize());
        }
    }
    if (!writeCheckedFile(directory_ + "/" + kAcceptedFile, content, error)) return false;
    acceptedChangeId_ = lastChangeId;
    accepted_ = changes;
    return true;
}

}  // namespace hu::sysetsrv
