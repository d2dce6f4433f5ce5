/*
 * Attaches a process to the shared access object and works its process-shared read-write lock. An
 * attach takes the creation semaphore, opens the object or creates, sizes, maps and initialises
 * it, then posts and closes the semaphore, so the semaphore is held only while the object is
 * opened or made. Every object is checked with DorerPageTrust before it is mapped. The release and
 * debug attaches do the same work; the debug one also records check points, retries the post and
 * dumps its record. The lock functions turn an optional time-out into an absolute deadline and log
 * any nonzero result.
 */
#include "sysetshaccobj.h"

#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sysetpagedebug.h"
#include "sysetpagelog.h"
#include "sysetpageos.h"
#include "sysetpagetrust.h"

namespace {

constexpr const char* kSource = "sysetshaccobj";
// Debug attach only: up to 5 posts with 50 ms sleeps after each failure, so at most 250 ms is
// spent sleeping before the failure is fatal.
constexpr int kPostAttempts = 5;
constexpr useconds_t kPostRetryDelayUs = 50000;

void requireObject(const DorerShAccObj* object, const char* function) {
    if (object == nullptr) DorerPageLog_fatal(__LINE__, kSource, function, "Shared object pointer is NULL.");
}

void requireOutPointer(DorerShAccObj** object, const char* function) {
    if (object == nullptr) DorerPageLog_fatal(__LINE__, kSource, function, "Pointer to shared object pointer is NULL");
}

// pthread lock calls return the error number rather than setting errno, so the result itself goes
// to strerror and back to the caller.
int reportLockResult(int result, const char* function, const char* call) {
    if (result != 0) {
        DorerPageLog_write(DORER_PAGE_LOG_ERROR, function, "%s(): failed with <%d|%s>", call, result,
                           std::strerror(result));
    }
    return result;
}

// Maps an access object that another process created. One in another user's hands, or one
// smaller than the object (its creator died half-way), is refused rather than touched.
int mapExisting(int fd, const char* name, const char* function, DorerShAccObj** object) {
    if (!DorerPageTrust_object(function, fd, name)) {
        SYSETPAGE_CLOSE_SHARED_MEMORY(fd);
        return -1;
    }
    off_t size = DorerPageOs_objectSize(fd);
    void* address = nullptr;
    // A negative size from a failed objectSize also lands here, so nothing is mapped.
    if (size < static_cast<off_t>(sizeof(DorerShAccObj))) {
        DorerPageLog_write(DORER_PAGE_LOG_ERROR, function, "shared object '%s' has %ld bytes, expected %zu", name,
                           static_cast<long>(size), sizeof(DorerShAccObj));
    } else {
        address = DorerPageOs_mapAccessObject(fd, sizeof(DorerShAccObj));
    }
    // The descriptor is closed on both paths; a mapping made from it stays valid after the close.
    SYSETPAGE_CLOSE_SHARED_MEMORY(fd);
    if (address == nullptr) return -1;
    *object = static_cast<DorerShAccObj*>(address);
    return 0;
}

// Opens the access object, or creates and initialises it; the caller holds the creation
// semaphore, so exactly one process creates it.
int openOrCreate(const char* name, const char* function, DorerShAccObj** object) {
    int fd = SYSETPAGE_OPEN_SHARED_MEMORY_RWRITE(name);
    if (fd >= 0) return mapExisting(fd, name, function, object);

    fd = SYSETPAGE_CREATE_SHARED_MEMORY(name);
    if (fd < 0) return -1;
    // Another user's object that appeared since the open above is not initialised but refused.
    DorerPageTrust_ownWriteOnly(fd);
    if (!DorerPageTrust_object(function, fd, name)) {
        SYSETPAGE_CLOSE_SHARED_MEMORY(fd);
        return -1;
    }
    void* address = nullptr;
    // Resize, map and init must run in this order. A failure is fatal rather than -1: the object
    // already exists under the name, so later attaches would open it, and mapExisting refuses it
    // only while it is smaller than the object.
    if (!SYSETPAGE_RESIZE_SHARED_MEMORY(fd, sizeof(DorerShAccObj)) ||
        (address = DorerPageOs_mapAccessObject(fd, sizeof(DorerShAccObj))) == nullptr ||
        DorerShAccObj_init(static_cast<DorerShAccObj*>(address)) != 0) {
        DorerPageLog_fatal(__LINE__, kSource, function, "Failed to initialize shared access object!");
    }
    *object = static_cast<DorerShAccObj*>(address);
    SYSETPAGE_CLOSE_SHARED_MEMORY(fd);
    return 0;
}

// A null or empty name gives -1 before the semaphore is touched, and errno is left as it was.
bool missing(const char* name) { return name == nullptr || *name == '\0'; }

// After a failed wait for the creation semaphore: names it when the wait timed out (its holder
// died holding it). Returns the wait's errno.
int reportSemaphoreWaitFailure(const char* function) {
    // errno is read at once, before the semaphore is closed, and handed back so the caller can set
    // it again after the close.
    const int error = errno;
    if (error == ETIMEDOUT) {
        DorerPageLog_write(DORER_PAGE_LOG_ERROR, function, "semaphore '%s' not free within %d s", DorerPage_createLockName(),
                           DorerPageOs_lockWaitSeconds());
    }
    return error;
}

// Check point at the caller's source line.
#define DORER_CHECK_POINT(context, name, semaphore) \
    DorerPageDebug_checkPoint(context, name, semaphore, __func__, __LINE__)

}  // namespace

int DorerShAccObj_attach(const char* name, DorerShAccObj** object) {
    // Only whether the variable exists counts; any value, even an empty one, selects the debug
    // attach.
    if (std::getenv("SYSETPAGE_DEBUG_ORA") != nullptr) {
        DorerPageLog_write(DORER_PAGE_LOG_INFO, __func__, "Debug mode enabled, use instrumented attach ...");
        return DorerShAccObj_attachImplDebug(name, object);
    }
    return DorerShAccObj_attachImplRelease(name, object);
}

int DorerShAccObj_attachImplRelease(const char* name, DorerShAccObj** object) {
    requireOutPointer(object, __func__);
    if (missing(name)) return -1;
    sem_t* semaphore = DORER_OPEN_SEMAPHORE(DorerPage_createLockName());
    if (semaphore == SEM_FAILED) return -1;

    int result = -1;
    int error = 0;
    // The wrapper returns 1 when the semaphore was taken. A failed post is fatal, because a
    // semaphore left taken would hold every later attach until its wait times out.
    if (DORER_WAIT_FOR_UNLOCK_SEMAPHORE(semaphore)) {
        result = openOrCreate(name, __func__, object);
        if (!DORER_UNLOCK_SEMAPHORE(semaphore)) DorerPageLog_fatal(__LINE__, kSource, __func__, "");
    } else {
        error = reportSemaphoreWaitFailure(__func__);
    }
    DORER_CLOSE_SEMAPHORE(semaphore);
    // Set after DORER_CLOSE_SEMAPHORE, so a time-out still reaches the caller as ETIMEDOUT.
    if (error != 0) errno = error;
    return result;
}

int DorerShAccObj_attachImplDebug(const char* name, DorerShAccObj** object) {
    requireOutPointer(object, __func__);
    DorerPageDebugContext context;
    // The context is set up before the name check, so the check points and dump below always have
    // one to use.
    DorerPageDebug_contextInit(&context);
    if (missing(name)) return -1;
    sem_t* semaphore = DORER_OPEN_SEMAPHORE(DorerPage_createLockName());
    if (semaphore == SEM_FAILED) return -1;

    DORER_CHECK_POINT(&context, "1:sem_open", semaphore);
    if (!DORER_WAIT_FOR_UNLOCK_SEMAPHORE(semaphore)) {
        const int error = reportSemaphoreWaitFailure(__func__);
        DORER_CLOSE_SEMAPHORE(semaphore);
        errno = error;
        return -1;
    }
    DORER_CHECK_POINT(&context, "2:sem_wait", semaphore);
    int result = openOrCreate(name, __func__, object);
    DORER_CHECK_POINT(&context, "3:sem_post:todo", semaphore);

    int attempts = 0;
    bool posted = false;
    while (!posted && attempts < kPostAttempts) {
        ++attempts;
        posted = DorerPageDebug_UnlockSemaphore(&context, semaphore) != 0;
        if (!posted) usleep(kPostRetryDelayUs);
        DORER_CHECK_POINT(&context, "4+:sem_post", semaphore);
    }

    // The record is dumped when the post failed, needed more than one attempt, or the context asks
    // for verbose output.
    if (!posted || attempts > 1 || context.is_verbose) {
        DorerPageLog_write(DORER_PAGE_LOG_INFO, __func__, "Final sem_post() result: '%s'", posted ? "OK" : "ERROR");
        DorerPageDebug_contextDump(&context);
    }
    if (!posted) {
        // Simulated failures never posted the semaphore for real: release it so the other
        // clients are not locked out for good by a diagnosis run.
        if (context.semPostFailuresSimulated > 0) DorerPageOs_calls().semPost(semaphore);
        DorerPageLog_fatal(__LINE__, kSource, __func__, "");
    }
    DORER_CLOSE_SEMAPHORE(semaphore);
    return result;
}

int DorerShAccObj_init(DorerShAccObj* object) {
    requireObject(object, __func__);
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // Process-shared, so the lock works through each process's own mapping of the object. Only the
    // rwlock initialisation's result is returned.
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    int result = pthread_rwlock_init(&object->rwLock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    object->changeCounter = 0;
    DorerShAccObj_setCurrentTime(object);
    return result;
}

void DorerShAccObj_setCurrentTime(DorerShAccObj* object) {
    requireObject(object, __func__);
    // Seconds since the epoch, cut to 32 bits.
    object->timeStamp = static_cast<uint32_t>(time(nullptr));
}

int DorerShAccObj_timedLockROnly(DorerShAccObj* object, int timeout) {
    requireObject(object, __func__);
    if (timeout == -1) return reportLockResult(pthread_rwlock_rdlock(&object->rwLock), __func__, "pthread_rwlock_rdlock");
    // The deadline is absolute and in whole seconds: with timeout 1 at time 1000.9, until is
    // 1001.0, so the wait lasts at most 0.1 s. With timeout 0 the deadline is already past, so the
    // lock is tried once and gives ETIMEDOUT if it is held.
    timespec until{time(nullptr) + timeout, 0};
    return reportLockResult(pthread_rwlock_timedrdlock(&object->rwLock, &until), __func__,
                            "pthread_rwlock_timedrdlock");
}

int DorerShAccObj_timedLockWrite(DorerShAccObj* object, int timeout) {
    requireObject(object, __func__);
    if (timeout == -1) return reportLockResult(pthread_rwlock_wrlock(&object->rwLock), __func__, "pthread_rwlock_wrlock");
    timespec until{time(nullptr) + timeout, 0};
    return reportLockResult(pthread_rwlock_timedwrlock(&object->rwLock, &until), __func__,
                            "pthread_rwlock_timedwrlock");
}

int DorerShAccObj_unlock(DorerShAccObj* object) {
    requireObject(object, __func__);
    return reportLockResult(pthread_rwlock_unlock(&object->rwLock), __func__, "pthread_rwlock_unlock");
}
