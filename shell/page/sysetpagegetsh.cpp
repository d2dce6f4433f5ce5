#include "sysetpagegetsh.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DorerPageGetLib.h"
#include "sysetpagelog.h"
#include "sysetpageos.h"
#include "sysetpagetrust.h"
#include "sysetshaccobj.h"

namespace {

constexpr const char* kSource = "sysetpagegetsh";
constexpr int kWaitForever = -1;  // the process-local lock: its holders never wait for others for long
constexpr size_t kDorerNameSize = 256;

// One per process. localLock guards every other field; it is always taken before the
// access object's lock.
struct DorerPageGetSh {
    DorerShAccObj localLock;
    int attachStatus;
    const uint8_t* mappedPage;
    DorerShAccObj* accessObject;
    uint8_t pageCopy[kDorerPageSize];
    uint32_t copyCounter;
    uint32_t copyTimeStamp;
};

DorerPageGetSh g_reader = {{PTHREAD_RWLOCK_INITIALIZER, 0, 0}, DORER_PAGE_INVALID_ARGUMENT, nullptr, nullptr, {}, 0, 0};

// Which objects the copy comes from, so that objects made anew (a new writer) are noticed and
// a reader that found no page can attach later. Guarded by localLock like the reader state.
struct DorerObjectId {
    dev_t device;
    ino_t inode;
    bool operator!=(const DorerObjectId& other) const { return device != other.device || inode != other.inode; }
};
struct DorerPageSource {
    char pagePath[kDorerNameSize];
    char lockPath[kDorerNameSize];
    DorerObjectId page;
    DorerObjectId lock;
    const char* blockedLock;  // the lock or semaphore last not taken in time, or null
};
DorerPageSource g_source = {};

// The identity of the named object; false when it cannot be opened (none at the moment). No
// log line: asking is routine.
bool objectIdOf(const char* name, DorerObjectId* id) {
    dev_t device;
    ino_t inode;
    if (!DorerPageOs_objectIdentity(name, &device, &inode)) return false;
    *id = {device, inode};
    return true;
}

// True when a name now stands for another object than the one mapped. A name that is gone
// tells nothing: the copy stays the last one known. The names are looked up only when the
// directory may have changed since the last look.
bool objectsMadeAnew() {
    if (!DorerPageOs_namesMayHaveChanged(g_source.pagePath, g_source.lockPath)) return false;
    DorerObjectId now;
    return (objectIdOf(g_source.pagePath, &now) && now != g_source.page) ||
           (objectIdOf(g_source.lockPath, &now) && now != g_source.lock);
}

// Attaching again is worth it once there is a page after none was found, or once the objects
// whose lock was not free have been made anew; a page found unreadable (its header) stays
// refused.
bool attachMayBeRetried() {
    DorerObjectId page;
    switch (g_reader.attachStatus) {
        case DORER_PAGE_NOT_ATTACHED: return g_source.pagePath[0] != '\0' && objectIdOf(g_source.pagePath, &page);
        case DORER_PAGE_ACCESS_OBJECT_FAILED:
        case DORER_PAGE_SHARED_LOCK_FAILED: return objectsMadeAnew();
        default: return false;
    }
}

void releaseLocalLock(const char* function) {
    if (DorerShAccObj_unlock(&g_reader.localLock) != 0) DorerPageLog_fatal(__LINE__, kSource, function, "");
}

// Maps the page; the page must cover the whole copy, or reading it would fault.
int attachShMemInternal(const char* pagePath) {
    int fd = SYSETPAGE_OPEN_SHARED_MEMORY_RONLY(pagePath);
    if (fd < 0) return DORER_PAGE_NOT_ATTACHED;
    if (!DorerPageTrust_object("DorerPageGetSh_attachShMemImternal", fd, pagePath)) {
        SYSETPAGE_CLOSE_SHARED_MEMORY(fd);
        return DORER_PAGE_NOT_ATTACHED;
    }
    int result = DORER_PAGE_NOT_ATTACHED;
    struct stat info {};
    if (fstat(fd, &info) == 0) g_source.page = {info.st_dev, info.st_ino};
    off_t size = DorerPageOs_objectSize(fd);
    if (size < static_cast<off_t>(kDorerPageSize)) {
        DorerPageLog_write(DORER_PAGE_LOG_ERROR, "DorerPageGetSh_attachShMemImternal",
                           "shared memory '%s' has %ld bytes, expected at least %u", pagePath,
                           static_cast<long>(size), kDorerPageSize);
    } else if ((g_reader.mappedPage = static_cast<const uint8_t*>(DorerPageOs_mapPage(fd, kDorerPageSize)))) {
        result = DORER_PAGE_OK;
    }
    if (!SYSETPAGE_CLOSE_SHARED_MEMORY(fd)) {
        DorerPageLog_write(DORER_PAGE_LOG_WARNING, "DorerPageGetSh_attachShMemImternal",
                           "Error while try close shared memory.");
    }
    return result;
}

// Called with localLock held for writing.
int DorerPageGetSh_updateImpl() {
    if (g_reader.mappedPage == nullptr || g_reader.accessObject == nullptr) return DORER_PAGE_NOT_ATTACHED;
    DorerShAccObj* shared = g_reader.accessObject;
    const int locked = DorerShAccObj_timedLockROnly(shared, DorerPageOs_lockWaitSeconds());
    if (locked != 0) {
        if (locked == ETIMEDOUT) {
            g_source.blockedLock = g_source.lockPath;
            DorerPageLog_write(DORER_PAGE_LOG_ERROR, __func__, "lock of '%s' not free within %d s", g_source.lockPath,
                               DorerPageOs_lockWaitSeconds());
        }
        return DORER_PAGE_SHARED_LOCK_FAILED;
    }

    int result = DORER_PAGE_OK;
    // Any other counter or time stamp is news: also a counter that went back (the writer
    // started again from 0).
    bool noCopyYet = g_reader.copyCounter == 0 && g_reader.copyTimeStamp == 0;
    if (g_reader.copyCounter != shared->changeCounter || g_reader.copyTimeStamp != shared->timeStamp || noCopyYet) {
        g_reader.copyCounter = shared->changeCounter;
        g_reader.copyTimeStamp = shared->timeStamp;
        std::memcpy(g_reader.pageCopy, g_reader.mappedPage, kDorerPageSize);
        if (DorerPageGetLib_init(g_reader.pageCopy, kDorerPageSize) != DORER_PAGE_OK) {
            result = DORER_PAGE_HEADER_CHECK_FAILED;
        }
    }

    if (DorerShAccObj_unlock(shared) != 0) {
        const char* message = "RW lock counter is broken, each client is affected!";
        DorerPageLog_write(DORER_PAGE_LOG_ERROR, __func__, "%s", message);
        DorerPageLog_fatal(__LINE__, kSource, __func__, message);
    }
    return result;
}

// Forgets the mappings (of objects made anew, or of an attach that failed half-way).
void detach() {
    if (g_reader.mappedPage != nullptr) DorerPageOs_unmap(g_reader.mappedPage, kDorerPageSize);
    if (g_reader.accessObject != nullptr) DorerPageOs_unmap(g_reader.accessObject, sizeof(DorerShAccObj));
    g_reader.mappedPage = nullptr;
    g_reader.accessObject = nullptr;
    g_reader.attachStatus = DORER_PAGE_NOT_ATTACHED;
}

// Steps of an attach, with localLock held for writing: the page, the access object and the
// first copy. The names are those of g_source.
int attachImpl() {
    detach();
    int result;
    if (g_source.pagePath[0] == '\0') {
        result = DORER_PAGE_INVALID_ARGUMENT;
    } else if ((result = attachShMemInternal(g_source.pagePath)) == DORER_PAGE_OK) {
        const bool attached = DorerShAccObj_attach(g_source.lockPath, &g_reader.accessObject) == 0;
        if (!attached && errno == ETIMEDOUT) g_source.blockedLock = DorerPage_createLockName();
        objectIdOf(g_source.lockPath, &g_source.lock);
        if (!attached) {
            result = DORER_PAGE_ACCESS_OBJECT_FAILED;
        } else {
            g_reader.copyCounter = 0;
            g_reader.copyTimeStamp = 0;
            result = DorerPageGetSh_updateImpl();
        }
    }
    g_reader.attachStatus = result;
    return result;
}

// Copies a name into the reader's own storage; false when it does not fit.
bool keepName(char (&to)[kDorerNameSize], const char* name) {
    const int length = std::snprintf(to, sizeof to, "%s", name != nullptr ? name : "");
    if (length >= 0 && static_cast<size_t>(length) < sizeof to) return true;
    to[0] = '\0';
    return false;
}

// The refresh of an attached reader, or a new attach when the objects were made anew or when
// one is worth trying again; with localLock held for writing.
int refreshOrAttach() {
    const bool attached = g_reader.attachStatus == DORER_PAGE_OK;
    if (attached ? objectsMadeAnew() : attachMayBeRetried()) return attachImpl();
    if (!attached) return DORER_PAGE_NOT_ATTACHED;
    const int result = DorerPageGetSh_updateImpl();
    // The writer's lock is held for good: go on without the page.
    if (result == DORER_PAGE_SHARED_LOCK_FAILED) g_reader.attachStatus = result;
    return result;
}

}  // namespace

int DorerPageGetSh_attach(const char* pagePath, const char* lockPath) {
    if (DorerShAccObj_timedLockWrite(&g_reader.localLock, kWaitForever) != 0) return DORER_PAGE_INVALID_ARGUMENT;
    if (g_reader.attachStatus == DORER_PAGE_OK) {
        refreshOrAttach();
        releaseLocalLock(__func__);
        return DORER_PAGE_OK;
    }
    int result = DORER_PAGE_INVALID_ARGUMENT;
    if (keepName(g_source.pagePath, pagePath) && keepName(g_source.lockPath, lockPath)) {
        result = attachImpl();
    } else {
        g_reader.attachStatus = result;
    }
    releaseLocalLock(__func__);
    return result;
}

int DorerPageGetSh_update() {
    if (DorerShAccObj_timedLockWrite(&g_reader.localLock, kWaitForever) != 0) return DORER_PAGE_NOT_ATTACHED;
    int result = refreshOrAttach();
    releaseLocalLock(__func__);
    return result;
}

int DorerPageGetSh_status() {
    if (DorerShAccObj_timedLockROnly(&g_reader.localLock, kWaitForever) != 0) return DORER_PAGE_INVALID_ARGUMENT;
    const int status = g_reader.attachStatus;
    releaseLocalLock(__func__);
    return status;
}

const char* DorerPageGetSh_blockedLock() {
    if (DorerShAccObj_timedLockROnly(&g_reader.localLock, kWaitForever) != 0) return nullptr;
    const char* name = g_source.blockedLock;
    releaseLocalLock(__func__);
    return name;
}

int DorerPageGetSh_getMappedCbBuffer(uint32_t id, uint16_t expectedVersion, uint8_t* buffer, uint32_t bufferSize,
                                     uint32_t* length) {
    if (DorerShAccObj_timedLockROnly(&g_reader.localLock, kWaitForever) != 0) return DORER_PAGE_INVALID_ARGUMENT;
    // A reader that went on without the page has no copy to read.
    int result = g_reader.attachStatus == DORER_PAGE_OK
                     ? DorerPageGetLib_readItem(id, expectedVersion, buffer, bufferSize, length)
                     : DORER_PAGE_NOT_ATTACHED;
    releaseLocalLock(__func__);
    return result;
}
