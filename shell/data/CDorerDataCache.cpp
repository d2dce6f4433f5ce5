/*
 * Keeps, per client key, the values this process set that the page does not show yet, and keeps
 * them in write order where coding items share bytes. addChange merges into the client's single
 * pending set. commitPending renames that set to a change-set id once it is sent. removeChangeSet
 * drops a set, and reopenChangeSet turns a sent set back into the pending one. Reads through
 * getChange and getCodingChanges take mMutex, whereas getPendingChanges, commitPending,
 * removeClient, createClientKey and removeChangeSet with lock false take no lock themselves.
 */
#include "CDorerDataCache.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "DorerItemSpan.h"
#include "qf/QFAssert.h"

namespace {

constexpr const char* kSource = "CDorerDataCache";

// This is a linear search that returns the first set with the id. The pointer stays valid only
// until the client's list of sets changes.
DorerChangeSet* findSet(DorerClientChanges& client, uint32_t changeSetId) {
    for (DorerChangeSet& set : client.mChangeSets) {
        if (set.mChangeSetId == changeSetId) return &set;
    }
    return nullptr;
}

SDorerItemChange* findChange(DorerChangeSet& set, uint32_t itemId) {
    for (SDorerItemChange& change : set.mChanges) {
        if (change.mItemId == itemId) return &change;
    }
    return nullptr;
}

// Coding items share bytes (a block and its functions, a field and the bits of its byte);
// other items only their own id.
bool overlaps(const SDorerItemChange& a, uint32_t id, const CQFBuffer& value) {
    SDorerItemSpan x, y;
    // When either item is not a coding item, two changes share bytes only when their ids are
    // equal.
    if (!DorerItemSpan_get(a.mItemId, static_cast<uint32_t>(a.mData.getSize()), x) ||
        !DorerItemSpan_get(id, static_cast<uint32_t>(value.getSize()), y)) {
        return a.mItemId == id;
    }
    return DorerItemSpan_overlaps(x, y);
}

bool coveredBy(const SDorerItemChange& a, uint32_t id, const CQFBuffer& value) {
    SDorerItemSpan outer, inner;
    // A change of the same id is never covered, so merge handles it on its own path. A block write
    // covers a function on bytes 2 and 3 of that block, and a full-byte function covers a bit
    // field in its byte.
    return a.mItemId != id && DorerItemSpan_get(id, static_cast<uint32_t>(value.getSize()), outer) &&
           DorerItemSpan_get(a.mItemId, static_cast<uint32_t>(a.mData.getSize()), inner) &&
           DorerItemSpan_covers(outer, inner);
}

// The service writes a set's changes in order, so the value set last must come after every
// change that shares bits with it: a change it covers whole is dropped, and a change of the
// same id moves behind the others when a later change shares bits with it (else its value is
// replaced where it stands).
void merge(DorerChangeSet& set, uint32_t itemId, const CQFBuffer& value) {
    auto& changes = set.mChanges;
    // For example, if pending holds function F on bytes 2 and 3 of block 5 and block 5 is then
    // set, F is dropped, because the block value rewrites all of F's bits.
    changes.erase(std::remove_if(changes.begin(), changes.end(),
                                 [&](const SDorerItemChange& c) { return coveredBy(c, itemId, value); }),
                  changes.end());
    auto same = std::find_if(changes.begin(), changes.end(), [&](const SDorerItemChange& c) { return c.mItemId == itemId; });
    if (same != changes.end()) {
        // For example, with changes [A, B] where B shares bits with A, setting A again gives [B,
        // A], so the new A is written last. If nothing after A overlaps it, A's value is replaced
        // where it stands.
        if (std::none_of(same + 1, changes.end(), [&](const SDorerItemChange& c) { return overlaps(c, itemId, value); })) {
            same->mData = value;
            return;
        }
        changes.erase(same);
    }
    changes.push_back({itemId, value});
}

// A change reopened behind later sets must not undo them: bits a later change wrote are
// taken into it, and it is dropped when a later change covers it whole.
bool updateByLater(SDorerItemChange& change, const SDorerItemChange& later) {
    // A later write of the same id, or one that covers the whole change, makes it obsolete, so
    // false tells the caller to drop it.
    if (later.mItemId == change.mItemId || coveredBy(change, later.mItemId, later.mData)) return false;
    SDorerItemSpan to, from;
    if (!DorerItemSpan_get(change.mItemId, static_cast<uint32_t>(change.mData.getSize()), to) ||
        !DorerItemSpan_get(later.mItemId, static_cast<uint32_t>(later.mData.getSize()), from)) {
        // Differing ids of which one is not a coding item share nothing, so the change is kept as
        // it is.
        return true;
    }
    std::vector<uint8_t> bytes = DorerItemSpan_bytesOf(change.mItemId, change.mData);
    // The later change's shared bits are copied into this change's bytes, and the value is rebuilt
    // from them only when some byte was written.
    if (DorerItemSpan_overlay(to, bytes, from, DorerItemSpan_bytesOf(later.mItemId, later.mData))) {
        change.mData = DorerItemSpan_valueOf(change.mItemId, bytes);
    }
    return true;
}

}  // namespace

DorerClientChanges* CDorerDataCache::findClient(uint32_t clientKey) {
    for (DorerClientChanges& client : mClients) {
        if (client.mClientKey == clientKey) return &client;
    }
    return nullptr;
}

uint32_t CDorerDataCache::createClientKey() {
    // Reseeding from the clock on each call repeats the same draws within one second. The loop
    // draws again until the key is not taken by an existing client.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    uint32_t key;
    do {
        key = static_cast<uint32_t>(std::rand());
    } while (findClient(key) != nullptr);
    return key;
}

void CDorerDataCache::addChange(uint32_t clientKey, uint32_t itemId, const CQFBuffer& value) {
    CQFMutexLocker locker(mMutex);
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) {
        // When no entry exists, a key equal to the pending id never gets a client entry, and the
        // change is dropped.
        if (clientKey == kDorerPendingChangeSetId) return;
        mClients.push_back({clientKey, {}});
        client = &mClients.back();
    }
    DorerChangeSet* pending = findSet(*client, kDorerPendingChangeSetId);
    if (pending == nullptr) {
        // The client's first pending set is appended after any sent sets, which keeps the list in
        // write order.
        client->mChangeSets.push_back({kDorerPendingChangeSetId, {{itemId, value}}});
        return;
    }
    merge(*pending, itemId, value);
}

bool CDorerDataCache::getChange(uint32_t clientKey, uint32_t itemId, CQFBuffer& out) {
    CQFMutexLocker locker(mMutex);
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) return false;
    // The pending set holds the newest values, so it is searched before any sent set.
    if (DorerChangeSet* pending = findSet(*client, kDorerPendingChangeSetId)) {
        if (SDorerItemChange* change = findChange(*pending, itemId)) {
            out = change->mData;
            return true;
        }
    }
    // Sent sets are searched newest first, walking backward through a list that is kept oldest
    // first.
    for (auto set = client->mChangeSets.rbegin(); set != client->mChangeSets.rend(); ++set) {
        if (set->mChangeSetId == kDorerPendingChangeSetId) continue;
        if (SDorerItemChange* change = findChange(*set, itemId)) {
            out = change->mData;
            return true;
        }
    }
    return false;
}

std::vector<SDorerItemChange> CDorerDataCache::getCodingChanges(uint32_t clientKey, uint32_t block) {
    CQFMutexLocker locker(mMutex);
    std::vector<SDorerItemChange> found;
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) return found;
    // This walks all sets, the pending one included, in list order, which is the order the service
    // writes them.
    for (const DorerChangeSet& set : client->mChangeSets) {
        for (const SDorerItemChange& change : set.mChanges) {
            SDorerItemSpan span;
            // This keeps only coding items on the asked block, meaning the block itself and its
            // functions.
            if (DorerItemSpan_get(change.mItemId, static_cast<uint32_t>(change.mData.getSize()), span) && span.mBlock == block) {
                found.push_back(change);
            }
        }
    }
    return found;
}

std::vector<SDorerItemChange> CDorerDataCache::getPendingChanges(uint32_t clientKey) {
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) return {};
    DorerChangeSet* pending = findSet(*client, kDorerPendingChangeSetId);
    return pending != nullptr ? pending->mChanges : std::vector<SDorerItemChange>{};
}

void CDorerDataCache::commitPending(uint32_t clientKey, uint32_t changeSetId) {
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) return;
    // The pending set is renamed where it stands, so its place in the write order is kept, and the
    // next addChange starts a new pending set after it.
    if (DorerChangeSet* pending = findSet(*client, kDorerPendingChangeSetId)) pending->mChangeSetId = changeSetId;
}

void CDorerDataCache::removeChangeSet(uint32_t clientKey, uint32_t changeSetId, bool lock) {
    if (!lock) {
        removeChangeSetUnlocked(clientKey, changeSetId);
        return;
    }
    CQFMutexLocker locker(mMutex);
    removeChangeSetUnlocked(clientKey, changeSetId);
}

void CDorerDataCache::removeChangeSetUnlocked(uint32_t clientKey, uint32_t changeSetId) {
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) return;
    auto& sets = client->mChangeSets;
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const DorerChangeSet& s) { return s.mChangeSetId == changeSetId; });
    // Only the first set with the id is removed.
    if (set != sets.end()) sets.erase(set);
}

void CDorerDataCache::reopenChangeSet(uint32_t clientKey, uint32_t changeSetId) {
    // Reopening the pending id is treated as an assert failure and does nothing.
    if (changeSetId == kDorerPendingChangeSetId) {
        doCheapAssert(__LINE__, kSource);
        return;
    }
    CQFMutexLocker locker(mMutex);
    DorerClientChanges* client = findClient(clientKey);
    if (client == nullptr) return;
    // The sent set is looked up first: an unknown id must not cost the pending changes.
    if (findSet(*client, changeSetId) == nullptr) {
        doCheapAssert(__LINE__, kSource);
        return;
    }
    // Sets sent after this one hold newer values: the reopened set goes last, where the newest
    // set belongs, so it keeps only what no later set wrote. The pending changes are newer
    // still and win.
    auto& sets = client->mChangeSets;
    auto sent = std::find_if(sets.begin(), sets.end(), [&](const DorerChangeSet& s) { return s.mChangeSetId == changeSetId; });
    DorerChangeSet reopened{kDorerPendingChangeSetId, {}};
    // Each change is copied by value, so updateByLater edits the copy and not the sent set being
    // walked.
    for (SDorerItemChange change : sent->mChanges) {
        bool kept = true;
        for (auto later = sent + 1; kept && later != sets.end(); ++later) {
            // The pending set is skipped here because it is merged on top afterward.
            if (later->mChangeSetId == kDorerPendingChangeSetId) continue;
            // For example, block 5 sent as [a,b,c,d] followed by a later function writing x to
            // byte 1 becomes [a,x,c,d]. A later write of block 5 itself returns false, which drops
            // the change.
            for (const SDorerItemChange& newer : later->mChanges) kept = kept && updateByLater(change, newer);
        }
        if (kept) reopened.mChanges.push_back(change);
    }
    sets.erase(sent);
    auto pending = std::find_if(sets.begin(), sets.end(),
                                [](const DorerChangeSet& s) { return s.mChangeSetId == kDorerPendingChangeSetId; });
    if (pending != sets.end()) {
        // The pending changes are merged in their own order onto the reopened set, so each pending
        // value comes after what it overlaps and wins on read.
        for (const SDorerItemChange& change : pending->mChanges) merge(reopened, change.mItemId, change.mData);
        sets.erase(pending);
    }
    // The reopened set goes last, as the newest, and becomes the client's only pending set.
    sets.push_back(std::move(reopened));
}

void CDorerDataCache::removeClient(uint32_t clientKey) {
    // This removes every entry with the key, together with all its change sets.
    mClients.erase(std::remove_if(mClients.begin(), mClients.end(),
                                  [&](const DorerClientChanges& c) { return c.mClientKey == clientKey; }),
                   mClients.end());
}
