/*
 * Stores a byte buffer in a file framed so that a later read can tell a missing, unreadable or
 * damaged file from a good one. frameContent puts four magic bytes and the content length before
 * the content and a CRC over all of that after it, and readCheckedFile checks all three before it
 * hands the content back. writeCheckedFile writes the frame to a sibling temporary file, syncs it,
 * renames it over the target and then syncs the directory.
 */
#include "checked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hu/crc32.h"
#include "hu/secure_path.h"

namespace hu::sysetsrv {

namespace {

constexpr uint8_t kMagic[4] = {'D', 'S', 'R', 'V'};
// A framed file is kHeaderSize + content + kCrcSize bytes long, so 3 bytes of content make a
// 15-byte file.
constexpr size_t kHeaderSize = sizeof kMagic + 4;  // magic, content length
constexpr size_t kCrcSize = 4;

// Little-endian, low byte first: 5 becomes 05 00 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t getU32(const uint8_t* bytes) {
    // The top byte is widened to uint32_t before its shift so the result never lands in the sign
    // bit of an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// "a/b/c" gives "a/b", "/c" gives "/" and a bare "c" gives ".".
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    // Calls write until every byte is out, advancing past partial writes and restarting after a
    // signal interruption; a zero-byte write counts as failure so the loop cannot spin.
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool syncDirectory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Reads errno, so callers restore errno first wherever close or unlink may have changed it.
bool fail(std::string& error, const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::vector<uint8_t> frameContent(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> framed(kMagic, kMagic + sizeof kMagic);
    putU32(framed, static_cast<uint32_t>(content.size()));
    framed.insert(framed.end(), content.begin(), content.end());
    putU32(framed, crc32Bzip2(framed.data(), framed.size()));
    return framed;
}

FileRead readCheckedFile(const std::string& path, std::vector<uint8_t>& content) {
    int fd = hu::secure::openNoFollow(path, O_RDONLY, 0);
    // Only a missing file is kAbsent; every other open failure is kUnreadable.
    if (fd < 0) return errno == ENOENT ? FileRead::kAbsent : FileRead::kUnreadable;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return FileRead::kUnreadable;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    if (bytes.size() < kHeaderSize + kCrcSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return FileRead::kDamaged;
    }
    size_t length = getU32(bytes.data() + sizeof kMagic);
    // The stored length must account for every byte between header and CRC, so a truncated or
    // extended file is kDamaged before any CRC is computed.
    if (length != bytes.size() - kHeaderSize - kCrcSize) return FileRead::kDamaged;
    size_t covered = kHeaderSize + length;
    // With 3 bytes of content, covered is 11: the CRC is read from bytes 11 to 14 and compared
    // with the CRC of bytes 0 to 10.
    if (getU32(bytes.data() + covered) != crc32Bzip2(bytes.data(), covered)) return FileRead::kDamaged;
    content.assign(bytes.begin() + kHeaderSize, bytes.begin() + static_cast<std::ptrdiff_t>(covered));
    return FileRead::kValid;
}

bool writeCheckedFile(const std::string& path, const std::vector<uint8_t>& content, std::string& error) {
    std::string temporary = path + ".tmp";
    std::vector<uint8_t> framed = frameContent(content);
    // Only the server reads what it stores.
    int fd = hu::secure::createTemporary(temporary, 0600);
    if (fd < 0) return fail(error, "create " + temporary);
    bool written = writeAll(fd, framed.data(), framed.size()) && fsync(fd) == 0;
    // close may overwrite errno, so the write or fsync error is kept for the message.
    int saved = errno;
    close(fd);
    errno = saved;
    if (!written) {
        unlink(temporary.c_str());
        errno = saved;
        return fail(error, "write " + temporary);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return fail(error, "rename " + temporary);
    }
    // Only a synced directory makes the rename itself survive a power cut.
    if (!syncDirectory(directoryOf(path))) return fail(error, "sync " + directoryOf(path));
    return true;
}

}  // namespace hu::sysetsrv
