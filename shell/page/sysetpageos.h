// Thin wrappers around the operating-system calls of the shared-page code. Interruptible calls
// are repeated while they fail with EINTR (the second attempt logs one WARNING); failures log
// an ERROR with errno. Truth-valued wrappers return 1 on success and 0 on failure.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstddef>

int SYSETPAGE_OPEN_SHARED_MEMORY_RONLY(const char* name);
int SYSETPAGE_OPEN_SHARED_MEMORY_RWRITE(const char* name);
int SYSETPAGE_CREATE_SHARED_MEMORY(const char* name);
int SYSETPAGE_RESIZE_SHARED_MEMORY(int fd, off_t size);
int SYSETPAGE_CLOSE_SHARED_MEMORY(int fd);

// SEM_FAILED on failure.
sem_t* DORER_OPEN_SEMAPHORE(const char* name);
int DORER_WAIT_FOR_UNLOCK_SEMAPHORE(sem_t* semaphore);
int DORER_UNLOCK_SEMAPHORE(sem_t* semaphore);
int DORER_CLOSE_SEMAPHORE(sem_t* semaphore);

// The page mapping (read-only, private) and the access-object mapping (read-write, shared),
// both from offset 0; null on failure. Unmapping returns 1/0 and logs nothing.
const void* DorerPageOs_mapPage(int fd, size_t size);
void* DorerPageOs_mapAccessObject(int fd, size_t size);
int DorerPageOs_unmap(const void* address, size_t size);

// Size of the object behind fd, or -1.
off_t DorerPageOs_objectSize(int fd);

// The identity (device and inode) of the shared-memory object a name stands for; false when it
// stands for none. Asked on every refresh, so it is one look in the host's directory of such
// objects, not an open, a stat and a close.
bool DorerPageOs_objectIdentity(const char* name, dev_t* device, ino_t* inode);

// Whether one of two names of shared-memory objects may stand for another object than at the
// last call: a watch on the host's directory of such objects tells (one of them made, removed
// or renamed), so that a refresh need not look the names up each time. True at the first call
// of a process (also of a forked child), after the watch lost events or was lost, and at every
// call where no watch can be had. One caller per process, taking turns (the reader's own lock).
bool DorerPageOs_namesMayHaveChanged(const char* first, const char* second);

// How long the page code waits for a lock or semaphore shared with other processes, in whole
// seconds (kDorerLockWaitSeconds, scaled by the framework's time scale, at least 1).
int DorerPageOs_lockWaitSeconds();

// The raw calls behind the wrappers. Tests replace entries to inject failures such as EINTR
// and put the real ones back with DorerPageOs_resetCalls; everything else leaves them alone.
struct DorerPageOsCalls {
    int (*shmOpen)(const char* name, int flags, mode_t mode);
    int (*ftruncate)(int fd, off_t size);
    int (*close)(int fd);
    sem_t* (*semOpen)(const char* name, int flags, mode_t mode, unsigned value);
    int (*semWait)(sem_t* semaphore);  // bounded: ETIMEDOUT after DorerPageOs_lockWaitSeconds()
    int (*semPost)(sem_t* semaphore);
    int (*semClose)(sem_t* semaphore);
};
DorerPageOsCalls& DorerPageOs_calls();
void DorerPageOs_resetCalls();
