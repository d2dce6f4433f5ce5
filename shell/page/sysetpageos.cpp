/*
 * Thin wrappers over POSIX shared memory, named semaphores and mmap that log failures and return 1
 * or 0, or a descriptor or pointer for the open and map calls. The system calls go through
 * g_calls, which DorerPageOs_calls exposes for replacement and DorerPageOs_resetCalls sets back to
 * the real ones. The file also reads an object's device and inode and uses a watch on /dev/shm to
 * tell whether the page and lock names may have changed, which lets the reader notice objects made
 * anew.
 */
#include "sysetpageos.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "hu/name_watch.h"
#include "hu/reserved_size.h"
#include "qf/CQFTimer.h"
#include "sysetpagelayout.h"
#include "sysetpagelog.h"
#include "sysetpagetrust.h"

namespace {

sem_t* semOpenCreate(const char* name, int flags, mode_t mode, unsigned value) {
    return sem_open(name, flags, mode, value);
}

// A semaphore whose holder died is never posted again: the wait ends with ETIMEDOUT.
int semWaitBounded(sem_t* semaphore) {
    struct timespec until {};
    clock_gettime(CLOCK_REALTIME, &until);
    // sem_timedwait takes an absolute deadline, so it is set to now plus the scaled wait.
    until.tv_sec += DorerPageOs_lockWaitSeconds();
    return sem_timedwait(semaphore, &until);
}

const DorerPageOsCalls kRealCalls = {shm_open, hu::resizeReserved, close, semOpenCreate, semWaitBounded, sem_post, sem_close};
DorerPageOsCalls g_calls = kRealCalls;

// Runs call until it succeeds or fails with something other than EINTR; the second attempt
// logs one WARNING under the wrapper's name.
template <class Call>
bool retryOnEintr(const char* wrapper, const char* condition, Call call) {
    // Two EINTR failures followed by a success log exactly one warning; further attempts add
    // nothing more to the log.
    for (int attempt = 1;; ++attempt) {
        if (attempt == 2) DorerPageLog_write(DORER_PAGE_LOG_WARNING, wrapper, "%s", condition);
        if (call()) return true;
        if (errno != EINTR) return false;
    }
}

void logFailure(const char* wrapper, const char* call) {
    // errno is read before the log call can change it.
    int error = errno;
    DorerPageLog_write(DORER_PAGE_LOG_ERROR, wrapper, "%s(): failed with <%d|%s>", call, error, std::strerror(error));
}

int openSharedMemory(const char* wrapper, const char* name, int flags, mode_t mode, bool warnWhenMissing) {
    // The host's shm_open does not survive a missing name; the target's refuses it.
    int fd = -1;
    if (name != nullptr) {
        fd = g_calls.shmOpen(name, flags, mode);
    } else {
        errno = EINVAL;
    }
    if (fd >= 0) return fd;
    int error = errno;
    const char* shown = name != nullptr ? name : "NULL";
    // Only the opens that expect an existing object treat a missing one as a warning; the create
    // path logs every failure as an error.
    if (warnWhenMissing && error == ENOENT) {
        DorerPageLog_write(DORER_PAGE_LOG_WARNING, wrapper,
                           "shm_open('%s'): failed as shared memory object does not exist, to be created", shown);
    } else {
        DorerPageLog_write(DORER_PAGE_LOG_ERROR, wrapper, "shm_open('%s'): failed with <%d|%s>", shown, error,
                           std::strerror(error));
    }
    return -1;
}

}  // namespace

DorerPageOsCalls& DorerPageOs_calls() { return g_calls; }
void DorerPageOs_resetCalls() { g_calls = kRealCalls; }

int SYSETPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name) {
    // The mode is used only together with O_CREAT, so here it has no effect.
    return openSharedMemory(__func__, name, O_RDONLY, 0444, true);
}

int SYSETPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name) {
    return openSharedMemory(__func__, name, O_RDWR, 0222, true);
}

int SYSETPAGE_CREATE_SHARED_MEMORY(const char* name) {
    return openSharedMemory(__func__, name, O_RDWR | O_CREAT, 0222, false);
}

int SYSETPAGE_RESIZE_SHARED_MEMORY(int fd, off_t size) {
    if (retryOnEintr(__func__, "SYSETPAGE_EINTR_COND", [&] { return g_calls.ftruncate(fd, size) == 0; })) return 1;
    logFailure(__func__, "ftruncate");
    return 0;
}

int SYSETPAGE_CLOSE_SHARED_MEMORY(int fd) {
    if (retryOnEintr(__func__, "SYSETPAGE_COND_EINTR", [&] { return g_calls.close(fd) == 0; })) return 1;
    logFailure(__func__, "close");
    return 0;
}

sem_t* DORER_OPEN_SEMAPHORE(const char* name) {
    sem_t* semaphore = SEM_FAILED;
    if (retryOnEintr(__func__, "SYSETPAGE_COND_EINTR", [&] {
            // With O_CREAT and value 1, the first opener creates the semaphore free, and later
            // opens get the existing one with its current count.
            semaphore = g_calls.semOpen(name, O_CREAT, 0600, 1);
            return semaphore != SEM_FAILED;
        })) {
        if (DorerPageTrust_semaphore(__func__, name, semaphore)) return semaphore;
        // The errno set by the trust check is kept over whatever sem_close leaves behind, so the
        // caller sees why the semaphore was refused.
        const int refused = errno;
        g_calls.semClose(semaphore);
        errno = refused;
        return SEM_FAILED;
    }
    logFailure(__func__, "sem_open");
    return SEM_FAILED;
}

int DORER_WAIT_FOR_UNLOCK_SEMAPHORE(sem_t* semaphore) {
    if (retryOnEintr(__func__, "SYSETPAGE_COND_EINTR", [&] { return g_calls.semWait(semaphore) == 0; })) return 1;
    logFailure(__func__, "sem_wait");
    return 0;
}

int DORER_UNLOCK_SEMAPHORE(sem_t* semaphore) {
    if (retryOnEintr(__func__, "SYSETPAGE_COND_EINTR", [&] { return g_calls.semPost(semaphore) == 0; })) return 1;
    logFailure(__func__, "sem_post");
    return 0;
}

int DORER_CLOSE_SEMAPHORE(sem_t* semaphore) {
    if (g_calls.semClose(semaphore) == 0) return 1;
    logFailure(__func__, "sem_close");
    return 0;
}

const void* DorerPageOs_mapPage(int fd, size_t size) {
    // The mapping is read-only and private, so the page can be copied from but not written through
    // it.
    void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    return address != MAP_FAILED ? address : nullptr;
}

void* DorerPageOs_mapAccessObject(int fd, size_t size) {
    // The mapping is shared and writable, so lock changes in the access object are seen by every
    // process that maps it.
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address != MAP_FAILED ? address : nullptr;
}

int DorerPageOs_unmap(const void* address, size_t size) {
    return munmap(const_cast<void*>(address), size) == 0 ? 1 : 0;
}

off_t DorerPageOs_objectSize(int fd) {
    struct stat info {};
    // Returns -1 when fstat fails, which a caller comparing the result with the page size treats
    // as too small.
    return fstat(fd, &info) == 0 ? info.st_size : -1;
}

namespace {

// Where this host's shm_open keeps its objects.
constexpr const char* kObjectDirectory = "/dev/shm";

// The name an object has in that directory; null for a name that cannot be there.
const char* entryName(const char* name) {
    // Leading slashes are dropped, so "/page" becomes "page". An empty name, "/" or "a/b" gives
    // null because none of them names a single directory entry.
    if (name == nullptr) return nullptr;
    while (*name == '/') ++name;
    return *name != '\0' && std::strchr(name, '/') == nullptr ? name : nullptr;
}

}  // namespace

bool DorerPageOs_objectIdentity(const char* name, dev_t* device, ino_t* inode) {
    // The directory is opened once, on the first call. If that open fails, every lookup falls back
    // to shm_open and fstat.
    static const int kDirectory = open(kObjectDirectory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (name == nullptr) return false;
    const char* entry = entryName(name);
    struct stat info {};
    bool known;
    if (kDirectory >= 0 && entry != nullptr) {
        // Stats the entry itself without following a link and without opening the object.
        known = fstatat(kDirectory, entry, &info, AT_SYMLINK_NOFOLLOW) == 0;
    } else {
        const int fd = g_calls.shmOpen(name, O_RDONLY, 0);
        known = fd >= 0 && fstat(fd, &info) == 0;
        if (fd >= 0) g_calls.close(fd);
    }
    if (known) {
        *device = info.st_dev;
        *inode = info.st_ino;
    }
    return known;
}

namespace {

// The watch on the object directory; -1 when there is none yet. A forked child must not share
// it: reading the events of the parent's watch would take them from the parent.
int g_nameWatch = -1;
pthread_once_t g_nameWatchFork = PTHREAD_ONCE_INIT;

void dropNameWatch() {
    hu::nameWatchClose(g_nameWatch);
    g_nameWatch = -1;
}

}  // namespace

bool DorerPageOs_namesMayHaveChanged(const char* first, const char* second) {
    // The fork handler drops an inherited watch in the child, so the child opens its own watch on
    // its first call.
    pthread_once(&g_nameWatchFork, [] { pthread_atfork(nullptr, nullptr, dropNameWatch); });
    const char* firstEntry = entryName(first);
    const char* secondEntry = entryName(second);
    // Names that are not a single entry cannot be watched, so a fresh look is always worth it.
    if (firstEntry == nullptr || secondEntry == nullptr) return true;
    if (g_nameWatch < 0) {
        // Every change from here on is told; the look this answer asks for catches those before.
        g_nameWatch = hu::nameWatchOpen(kObjectDirectory);
        return true;
    }
    // A negative drain drops the watch, so the next call opens a new one and answers true.
    const int changed = hu::nameWatchDrain(g_nameWatch, firstEntry, secondEntry);
    if (changed < 0) dropNameWatch();
    return changed != 0;
}

int DorerPageOs_lockWaitSeconds() {
    // The scaled wait is rounded up and is at least 1 s: a product of 2.5 gives 3, and a product
    // of 0.2 gives 1.
    const double seconds = std::ceil(kDorerLockWaitSeconds * QFTimeScale::get());
    return seconds < 1 ? 1 : static_cast<int>(seconds);
}
