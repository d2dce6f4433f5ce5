// The reader side of the shared settings page: one attachment per process to the page (mapped
// read-only) and its access object, a private copy of the page refreshed whenever the writer's
// change counter has moved, and item reads from that copy. Result codes as in DorerPageGetLib.h.
// No wait on a lock shared with other processes is endless (kDorerLockWaitSeconds).
#pragma once

#include <cstdint>

#include "sysetpagelayout.h"

// Attaches and takes the first copy; while attached it only refreshes.
int DorerPageGetSh_attach(const char* pagePath, const char* lockPath);
// Refreshes the copy when the writer has changed the page since the last copy (any other
// counter, also one that went back). Page or access object made anew (a new writer): attaches
// to the new ones and copies. Not attached because there was no page, or a lock was not free
// in time: attaches when a page exists now.
int DorerPageGetSh_update();
// The result of the last attach (0: attached). A refresh that could not take the writer's
// lock in time leaves the reader without the page (7); item reads then answer 5.
int DorerPageGetSh_status();
// The name of the lock or semaphore that was last not free in time, or null.
const char* DorerPageGetSh_blockedLock();
// Copies one item out of the page copy.
int DorerPageGetSh_getMappedCbBuffer(uint32_t id, uint16_t expectedVersion, uint8_t* buffer, uint32_t bufferSize,
                                     uint32_t* length);
