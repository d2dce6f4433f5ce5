// How the shell reads settings items: a value this process set and the service has not yet
// confirmed (the pending-change cache), else the value in the private copy of the shared page,
// else the built-in default. Attaches to the page when created; when there was no page then, it
// attaches at the first read or refresh after one exists. Detached, it answers from the cache
// and the defaults.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "CDorerDataCache.h"
#include "EDorerDataAccessResult.h"
#include "qf/CQFBuffer.h"
#include "qf/CQFThreadSafeRefCounter.h"

class CDorerClientDataAccessor : public CQFThreadSafeRefCounter {
public:
    CDorerClientDataAccessor(const char* pagePath, const char* lockPath);

    void setSharedPathes(const char* pagePath, const char* lockPath);
    bool isAttached() const { return mIsAttached; }
    // Refreshes the page copy, follows a page made anew, or attaches to a page that has
    // appeared; called when the service announces a change id.
    void update();
    // A change id came from the page's service: refreshes as update() does, and reads need not
    // refresh any more.
    void serviceAnnounced() {
        mMayBeStale = false;
        update();
    }
    // The page's service went away: a new writer may make the page anew, or write it, before
    // this reader hears of a change id again; until then every read refreshes first.
    void serviceLost() { mMayBeStale = true; }

    // With result 1 (no value anywhere) out is left unchanged. A bit field reads as its field
    // value. A coding item reads with every pending change of its bits, block or function,
    // in the order they were set.
    EDorerDataAccessResult getBuffer(uint32_t clientKey, uint32_t id, CQFBuffer& out);

    void addChange(uint32_t clientKey, uint32_t id, const CQFBuffer& value) { mCache.addChange(clientKey, id, value); }
    std::vector<SDorerItemChange> getPendingChanges(uint32_t clientKey) { return mCache.getPendingChanges(clientKey); }
    void commitPending(uint32_t clientKey, uint32_t changeSetId) { mCache.commitPending(clientKey, changeSetId); }
    void removeChangeSet(uint32_t clientKey, uint32_t changeSetId) { mCache.removeChangeSet(clientKey, changeSetId, true); }
    void reopenChangeSet(uint32_t clientKey, uint32_t changeSetId) { mCache.reopenChangeSet(clientKey, changeSetId); }
    void removeClient(uint32_t clientKey) { mCache.removeClient(clientKey); }
    uint32_t createClientKey() { return mCache.createClientKey(); }

protected:
    ~CDorerClientDataAccessor() override = default;

private:
    // The page's bytes of the item (a bit field's whole byte), else its default.
    EDorerDataAccessResult readStored(uint32_t id, std::vector<uint8_t>& work);

    CDorerDataCache mCache;
    // Both written by update(), which the command thread (reads) and the service's thread
    // (announced change ids) call.
    std::atomic<bool> mIsAttached{false};
    std::atomic<bool> mMayBeStale{false};
};
