/*
 * Maps emulated physical memory from one shared file under the host root, so processes that map
 * the same physical address see the same bytes. mmap_device_memory maps from the page holding the
 * address and returns the address of the byte asked for. The page-aligned base and length are
 * recorded under that returned address, and munmap_device_memory needs them to undo the whole
 * mapping. The io functions do the same through integer addresses.
 */
#include "hu/physmem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "hu/path.h"
#include "hu/secure_path.h"

namespace {

struct Mapping {
    void* base;
    size_t length;
};

std::mutex g_mutex;
std::map<void*, Mapping> g_mappings;  // by the address handed out

}  // namespace

void* mmap_device_memory(void* addr, size_t len, int prot, int /*flags*/, uint64_t physical) {
    if (len == 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, physical 0x1234 gives start 0x1000 and length 0x234 + len, so the
    // mapping begins on a page boundary as mmap requires.
    uint64_t start = physical & ~(page - 1);
    size_t length = static_cast<size_t>(physical - start) + len;
    int fd = hu::secure::openNoFollow(hu::resolveForCreate(hu::physmem::kTargetPath), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return MAP_FAILED;
    // Memory that nobody has written reads as zero, not as a bus error.
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < start + length) {
        if (ftruncate(fd, static_cast<off_t>(start + length)) != 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return MAP_FAILED;
        }
    }
    void* base = mmap(addr, length, prot & (PROT_READ | PROT_WRITE), MAP_SHARED, fd, static_cast<off_t>(start));
    // errno is saved before close, which could change it.
    int saved = errno;
    close(fd);
    if (base == MAP_FAILED) {
        errno = saved;
        return MAP_FAILED;
    }
    void* user = static_cast<char*>(base) + (physical - start);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_mappings[user] = {base, length};
    return user;
}

// len is not used: the length recorded when the mapping was made is.
int munmap_device_memory(void* addr, size_t /*len*/) {
    Mapping mapping{};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_mappings.find(addr);
        if (it == g_mappings.end()) {
            errno = EINVAL;
            return -1;
        }
        mapping = it->second;
        g_mappings.erase(it);
    }
    return munmap(mapping.base, mapping.length);
}

uintptr_t mmap_device_io(size_t len, uint64_t io) {
    void* p = mmap_device_memory(nullptr, len, PROT_READ | PROT_WRITE, 0, io);
    return p == MAP_FAILED ? reinterpret_cast<uintptr_t>(MAP_FAILED) : reinterpret_cast<uintptr_t>(p);
}

int munmap_device_io(uintptr_t io, size_t len) { return munmap_device_memory(reinterpret_cast<void*>(io), len); }
