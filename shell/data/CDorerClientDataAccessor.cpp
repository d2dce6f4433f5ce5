/*
 * Reads a settings item from the pending-change cache, a mapped copy of the shared page, and the
 * built-in defaults, and keeps the attach state in step with the page. getBuffer asks the cache
 * first and refreshes the page copy when detached or marked stale. readStored then fills a byte
 * buffer from the page or the defaults, pending changes of the same coding block are laid over
 * those bytes, and the item's own value is taken out. Failures go to both the trace and the system
 * log, and a blocked page lock is reported to stderr once per process.
 */
#include "CDorerClientDataAccessor.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "DorerItemId.h"
#include "DorerItemSpan.h"
#include "DorerPageGetLib.h"
#include "DorerShellLog.h"
#include "dorerDefaults.h"
#include "qf/CQFString.h"
#include "qf/QFTrace.h"
#include "sysetpagegetsh.h"

namespace {

const CQFTraceScopeDef kTraceScope("sys_data_systemsettings2_log");

constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 4;

// To the trace when the scope is enabled, and always to the system log.
void report(int severity, const char* function, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The text is formatted once so the trace and the system log get the same string; passing it as a
// "%s" argument keeps any percent signs in it from being read as format directives a second time.
void report(int severity, const char* function, const char* fmt, ...) {
    CQFString text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    CQFTraceScope scope(kTraceScope, function);
    if (scope.isEnabled()) {
        // Only kSeverityError goes out as a formatted error; every other severity goes out as a
        // plain message.
        if (severity == kSeverityError) {
            scope.sendFormattedError("%s", text.getCString());
        } else {
            scope.sendMessageUnconditionally(text.getCString());
        }
    }
    NDorerShellLog::log(severity, "%s", text.getCString());
}

// A page result other than success, version mismatch or not-found reads as "no value".
EDorerDataAccessResult pageResult(int code, uint32_t id) {
    switch (code) {
        case DORER_PAGE_OK: return eDorerDataAccessNonDefaults;
        case DORER_PAGE_VERSION_MISMATCH:
            report(kSeverityError, "getBuffer", "CDorerClientDataAccessor::getBuffer() item version mismatch!");
            return eDorerDataAccessVersionMismatch;
        case DORER_PAGE_NOT_FOUND:
            report(kSeverityWarning, "getBuffer", "CDorerClientDataAccessor::getBuffer() invalid id: %08x", id);
            return eDorerDataAccessInvalidId;
        // Any other page code also reads as an invalid id but is not reported, so readStored falls
        // back to the defaults without a message.
        default: return eDorerDataAccessInvalidId;
    }
}

// A lock of the page that was not free in time (its holder died holding it): the reads go on
// with the defaults, and the user is told once.
void tellBlockedLockOnce() {
    static std::atomic<bool> told{false};
    const char* lock = DorerPageGetSh_blockedLock();
    // exchange returns the old flag, so among concurrent callers only the first one that finds a
    // blocked lock prints. A call that finds no blocked lock returns before the exchange and so
    // does not use up the one message.
    if (lock == nullptr || told.exchange(true)) return;
    std::fprintf(stderr, "cfgshell: the settings page's lock '%s' was not free in time: reading the defaults\n", lock);
}

}  // namespace

CDorerClientDataAccessor::CDorerClientDataAccessor(const char* pagePath, const char* lockPath) {
    setSharedPathes(pagePath, lockPath);
}

void CDorerClientDataAccessor::setSharedPathes(const char* pagePath, const char* lockPath) {
    // On failure mIsAttached is not changed here; getBuffer and update attach later once the page
    // reports a status other than not attached.
    int result = DorerPageGetSh_attach(pagePath, lockPath);
    if (result == DORER_PAGE_OK) {
        mIsAttached = true;
        return;
    }
    tellBlockedLockOnce();
    report(kSeverityError, "setSharedPathes",
           "CDorerClientDataAccessor::setSharedPathes() failed to attach to page: '%s', pagelock: '%s', res: %d",
           pagePath != nullptr ? pagePath : "", lockPath != nullptr ? lockPath : "", result);
}

void CDorerClientDataAccessor::update() {
    DorerPageGetSh_update();
    const bool attached = DorerPageGetSh_status() == DORER_PAGE_OK;
    // exchange stores the new state and yields the old one, so the blocked-lock check runs only on
    // a change from attached to detached, not on every refresh while detached.
    if (mIsAttached.exchange(attached) && !attached) tellBlockedLockOnce();
}

EDorerDataAccessResult CDorerClientDataAccessor::getBuffer(uint32_t clientKey, uint32_t id, CQFBuffer& out) {
    SDorerItemSpan span;
    std::vector<SDorerItemChange> codingChanges;
    // Only a coding block or function has a span. Its block's changes are gathered from all sets
    // in write order, because other ids (the block itself, or its other functions) may have
    // written this item's bits. For example, a function of block 5 collects the changes of block 5
    // and of every function of block 5.
    if (DorerItemSpan_get(id, 0, span)) codingChanges = mCache.getCodingChanges(clientKey, span.mBlock);
    // With no coding changes, a direct cache hit (pending set first, then the newest sent set)
    // answers without touching the page.
    if (codingChanges.empty() && mCache.getChange(clientKey, id, out)) return eDorerDataAccessNonDefaults;
    // A reader that found no page attaches as soon as there is one.
    if (!mIsAttached && DorerPageGetSh_status() == DORER_PAGE_NOT_ATTACHED) update();
    // serviceLost sets the flag, and serviceAnnounced clears it; until then every read refreshes
    // first.
    if (mMayBeStale.load()) update();

    std::vector<uint8_t> work;
    EDorerDataAccessResult result = readStored(id, work);
    // readStored yields an invalid id only when neither the page nor the defaults gave a value; a
    // value set in the cache under this id still answers.
    if (result == eDorerDataAccessInvalidId) {
        return mCache.getChange(clientKey, id, out) ? eDorerDataAccessNonDefaults : result;
    }
    // The block and its functions are written in the order they were set: the value read is
    // the stored one with every pending change of its bits laid over it in that order.
    if (!codingChanges.empty() && DorerItemSpan_get(id, static_cast<uint32_t>(work.size()), span)) {
        for (const SDorerItemChange& change : codingChanges) {
            SDorerItemSpan changed;
            if (DorerItemSpan_get(change.mItemId, static_cast<uint32_t>(change.mData.getSize()), changed) &&
                DorerItemSpan_overlay(span, work, changed, DorerItemSpan_bytesOf(change.mItemId, change.mData))) {
                // Any overlay that writes a byte marks the result as non-default, even when the
                // stored bytes came from the defaults or from a version mismatch.
                result = eDorerDataAccessNonDefaults;
            }
        }
    }
    // valueOf turns a bit field's byte back into its field value. out is written on every path
    // except the invalid-id return above.
    out = DorerItemSpan_valueOf(id, work);
    return result;
}

EDorerDataAccessResult CDorerClientDataAccessor::readStored(uint32_t id, std::vector<uint8_t>& work) {
    // The buffer starts at the default's size as room for the page read; length receives how many
    // bytes were actually read.
    work.assign(dorerDefaults_getSize(id), 0);
    uint32_t length = 0;
    EDorerDataAccessResult result = eDorerDataAccessInvalidId;
    if (mIsAttached) {
        result = pageResult(DorerPageGetSh_getMappedCbBuffer(id, dorerDefaults_getVersion(id), work.data(),
                                                             static_cast<uint32_t>(work.size()), &length),
                            id);
    }

    // A version mismatch also loads the defaults but keeps its result, so the caller learns of the
    // mismatch while still getting the default value.
    if (result != eDorerDataAccessNonDefaults) {
        const uint8_t* defaults = nullptr;
        uint16_t defaultsLength = 0;
        int code = dorerDefaults_getBuffer(id, &defaults, &defaultsLength);
        if (code == DORER_PAGE_OK) {
            work.assign(defaults, defaults + defaultsLength);
            length = defaultsLength;
            if (result == eDorerDataAccessInvalidId) result = eDorerDataAccessDefaults;
        } else if (code != DORER_PAGE_NOT_FOUND && result == eDorerDataAccessInvalidId) {
            report(kSeverityError, "getBuffer",
                   "CDorerClientDataAccessor::getBuffer()                               unexpected return code "
                   "from dorerDefaults_getBuffer()");
        }
    }
    // Trims work to the bytes actually read from the page, or to the default's length.
    work.resize(length);
    return result;
}
