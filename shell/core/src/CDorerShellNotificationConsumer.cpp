/*
 * Receives connection reports, OnOff and Admin answers, and the store client's callbacks. Each
 * handler closes the outstanding mark it answers in the shared marks list, under
 * CDorerShellSharedDataLock, and copies the received data into CDorerShellCommand's static fields.
 * Every handler ends in triggerAction, which reports to the owner through commandFinished only
 * once no mark remains, so whichever callback closes the last mark finishes the sequence. mTimer
 * bounds the waits for a new operating state and for the stored change id. mSequenceFailed carries
 * a refused trigger's failure through to that final report.
 */
#include "CDorerShellNotificationConsumer.h"

#include <algorithm>
#include <cstdarg>

#include "CDSYSDorerAdminProxy.h"
#include "CDSYSOnOffProxy.h"
#include "CDorerShellCommand.h"
#include "CDorerShellMarks.h"
#include "DorerShellLog.h"
#include "qf/QFTrace.h"

namespace {

// The trace scope that report writes every line into.
const CQFTraceScopeDef kScope("sys_data_systemsettings2_log");
// How long a confirmed trigger may wait before onTimer closes the state or stored-id mark itself.
constexpr uint32_t kTriggerTimeoutMs = 30000;
// How long after a store's answer the timer lets the stored-change-id wait run.
constexpr uint32_t kStoreTimeoutMs = 10000;

// One line to the trace scope and, in the same words, to the system log.
void report(bool isError, const char* function, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Formats once, so the trace and the system log carry identical words; errors go to the log at
// level 1, messages at level 5.
void report(bool isError, const char* function, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CQFString text;
    text.vformat(fmt, args);
    va_end(args);
    const CQFTraceScope trace(kScope, function);
    if (isError) {
        trace.sendFormattedError("%s", text.getCString());
    } else {
        trace.sendFormattedMessage("%s", text.getCString());
    }
    NDorerShellLog::log(isError ? 1 : 5, "%s", text.getCString());
}

// Closes one mark of the type; whether it was outstanding.
bool closeMark(const CDorerShellSharedDataLock& lock, eMarkType type) {
    CDorerShellMarks* marks = lock.getMarks();
    // A missing marks list counts as nothing outstanding, so the caller gets false.
    return marks && marks->unregisterMark(type, 0);
}

// An unset shared proxy never matches, so a null argument is not mistaken for a proxy that was
// never created.
bool isProxy(const CQFProxyBase* proxy, const CQFProxyBase* shared) { return shared && proxy == shared; }

// The wait for the last store's changes ends when they are stored and the page shows them: not
// before its answer came, and not on an older value (such as a reconnected server's first report).
bool lastStoreIsOnThePage(const CDorerShellSharedDataLock& lock) {
    const CDorerShellMarks* marks = lock.getMarks();
    // answered is false while the store's own answer is still marked outstanding, or when there is
    // no marks list.
    const bool answered =
        marks && std::find(marks->getMarks().begin(), marks->getMarks().end(),
                           CDorerShellMarks::SMark{eClientResponsePendingChangeId, 0}) == marks->getMarks().end();
    const int32_t pending = CDorerShellCommand::sPendingChangeId;
    // Example: with pending 12, stored 12 and page 11 this gives false; it gives true only once
    // both reach 12.
    return answered && CDorerShellCommand::sLastStoredChangeId >= pending && CDorerShellCommand::sPageChangeId >= pending;
}

}  // namespace

CDorerShellNotificationConsumer::CDorerShellNotificationConsumer(IDorerShellCompletionListener& owner) : mOwner(owner) {}

// Under the shared lock, frees this consumer's instance of each shared proxy and nulls the static,
// so later isProxy checks match nothing.
CDorerShellNotificationConsumer::~CDorerShellNotificationConsumer() {
    CDorerShellSharedDataLock lock;
    if (CDorerShellCommand::sOnOffProxy) CDorerShellCommand::sOnOffProxy->freeProxyInstance(&mConnectListener);
    CDorerShellCommand::sOnOffProxy = nullptr;
    if (CDorerShellCommand::sAdminProxy) CDorerShellCommand::sAdminProxy->freeProxyInstance(&mConnectListener);
    CDorerShellCommand::sAdminProxy = nullptr;
}

void CDorerShellNotificationConsumer::componentConnected(CQFProxyBase* proxy) {
    report(false, "componentConnected", "CDorerShellNotificationConsumer::%s()", "componentConnected");
    bool ok = false;
    {
        CDorerShellSharedDataLock lock;
        // ok is true only when the connecting proxy is one of the two shared ones and its connect
        // mark was outstanding; any other proxy reports false.
        if (isProxy(proxy, CDorerShellCommand::sAdminProxy)) {
            ok = closeMark(lock, eAdminComponentConnected);
        } else if (isProxy(proxy, CDorerShellCommand::sOnOffProxy)) {
            // Subscribes to state updates on every connection, so the state the server reports can
            // close eOnOffCurrentOperatingState.
            CDorerShellCommand::sOnOffProxy->setNotification(DSYSOnOff::UPD_ID_currentOperatingState, &mOnOffConsumer);
            ok = closeMark(lock, eOnOffComponentConnected);
        }
    }
    triggerAction(ok);
}

void CDorerShellNotificationConsumer::componentDisconnected(CQFProxyBase* proxy) {
    report(false, "componentDisconnected", "CDorerShellNotificationConsumer::%s()", "componentDisconnected");
    {
        CDorerShellSharedDataLock lock;
        if (isProxy(proxy, CDorerShellCommand::sAdminProxy)) {
            closeMark(lock, eAdminComponentConnected);
        } else if (isProxy(proxy, CDorerShellCommand::sOnOffProxy)) {
            closeMark(lock, eOnOffComponentConnected);
            // The state of a server that went away; the next one tells its own on connection.
            CDorerShellCommand::sCurrentState = CQFString();
        }
    }
    // A disconnection is always reported as success; it ends the sequence only if no other mark is
    // still outstanding.
    triggerAction(true);
}

void CDorerShellNotificationConsumer::processEvent(CDSYSOnOffNotificationEvent& event) {
    const CDSYSOnOffProxy* proxy = static_cast<const CDSYSOnOffProxy*>(event.mProxy);
    bool ok = false;
    switch (event.mUpdateId) {
        case DSYSOnOff::UPD_ID_responseTriggerNewState: {
            const bool triggerOk = proxy->getTriggerOk();
            report(false, "processEvent",
                   "CDorerShellNotificationConsumer::%s() : DSYSOnOff::UPD_ID_responseTriggerNewState : %s",
                   "processEvent", triggerOk ? "True" : "False");
            CDorerShellSharedDataLock lock;
            // awaited tells whether this answer was expected; only an expected refusal fails the
            // sequence.
            const bool awaited = closeMark(lock, eOnOffResponseTriggerNewState);
            ok = triggerOk;
            if (triggerOk) {
                // A confirmed switch starts the timer, so the sequence still ends if the state
                // update or the stored change id never comes.
                mTimer.start(kTriggerTimeoutMs, 1);
            } else if (awaited) {
                // A refused switch brings neither a new state nor a stored change id: the
                // sequence ends now, and as failed whatever its later steps report.
                mSequenceFailed = true;
                closeMark(lock, eOnOffCurrentOperatingState);
                closeMark(lock, eDorerAttributeLastStoredChangeID);
            }
            break;
        }
        case DSYSOnOff::UPD_ID_currentOperatingState: {
            const CQFString state = proxy->getCurrentOperatingState();
            report(false, "processEvent",
                   "CDorerShellNotificationConsumer::%s() : DSYSOnOff::UPD_ID_currentOperatingState : %s",
                   "processEvent", state.getCString());
            CDorerShellSharedDataLock lock;
            // The state is always recorded, but the report counts as success only when a state
            // mark was waiting.
            ok = closeMark(lock, eOnOffCurrentOperatingState);
            CDorerShellCommand::sCurrentState = state;
            break;
        }
        default: break;
    }
    triggerAction(ok);
}

void CDorerShellNotificationConsumer::processEvent(CDSYSDorerAdminNotificationEvent& event) {
    const CDSYSDorerAdminProxy* proxy = static_cast<const CDSYSDorerAdminProxy*>(event.mProxy);
    const char* outcome = event.mResultType == QFServices::eResultType_Ok ? "Success" : "Failure";
    const char* name = nullptr;
    // Only an initial value; every handled case below sets its own mark.
    eMarkType mark = eAdminStorageInfo;
    switch (event.mUpdateId) {
        case DSYSDorerAdmin::UPD_ID_responseStorageInfo: name = "UPD_ID_responseStorageInfo"; mark = eAdminStorageInfo; break;
        case DSYSDorerAdmin::UPD_ID_responseReload: name = "UPD_ID_responseReload"; mark = eAdminReload; break;
        case DSYSDorerAdmin::UPD_ID_responseActionLog: name = "UPD_ID_responseActionLog"; mark = eAdminActionLog; break;
        case DSYSDorerAdmin::UPD_ID_responseVersionInfo: name = "UPD_ID_responseVersionInfo"; mark = eAdminVersionInfo; break;
        default:
            // An unknown update closes no mark, and triggerAction(false) ends the sequence only if
            // nothing else is outstanding.
            report(true, "processEvent", "CDorerShellNotificationConsumer::%s() : Unexpected CDSYSDorerAdminNotificationEvent( %u )",
                   "processEvent", event.mUpdateId);
            triggerAction(false);
            return;
    }
    report(false, "processEvent", "CDorerShellNotificationConsumer::%s() : DSYSDorerAdmin::%s : %s", "processEvent", name,
           outcome);
    bool ok;
    {
        CDorerShellSharedDataLock lock;
        ok = closeMark(lock, mark);
        // Kept apart from ok, which only says whether the answer was awaited; the data below are
        // copied from the proxy whatever the result type.
        CDorerShellCommand::sAdminAnswerOk = event.mResultType == QFServices::eResultType_Ok;
        switch (event.mUpdateId) {
            case DSYSDorerAdmin::UPD_ID_responseStorageInfo: CDorerShellCommand::sStorageInfo = proxy->getInfo(); break;
            case DSYSDorerAdmin::UPD_ID_responseReload: CDorerShellCommand::sReloadResult = proxy->getSuccess(); break;
            case DSYSDorerAdmin::UPD_ID_responseActionLog: CDorerShellCommand::sActionLog = proxy->getLog(); break;
            // Only UPD_ID_responseVersionInfo reaches this default, because the first switch
            // returned for every unhandled id.
            default:
                CDorerShellCommand::sCompiledVersion = proxy->getCompiledVersion();
                CDorerShellCommand::sStoredVersions = proxy->getStoredVersions();
                break;
        }
    }
    triggerAction(ok);
}

void CDorerShellNotificationConsumer::responseStoredChange(int32_t cookie, int32_t changeId) {
    bool ok = false;
    {
        CDorerShellSharedDataLock lock;
        report(false, "responseStoredChange", "CDorerShellNotificationConsumer::%s() : old( %d ) new( %d )",
               "responseStoredChange", CDorerShellCommand::sPendingChangeId, changeId);
        // Restarted on every answer, whether or not the cookie matches, to bound the wait for the
        // stored change id.
        mTimer.start(kStoreTimeoutMs, 1);
        // A different cookie belongs to another store, so no mark closes and the pending id stays
        // as it was.
        if (cookie == CDorerShellCommand::sStoreCookie) {
            ok = closeMark(lock, eClientResponsePendingChangeId);
            CDorerShellCommand::sPendingChangeId = changeId;
            // A refused store is never stored; one already reported stored waits no longer.
            if (ok && (changeId == -1 || CDorerShellCommand::sLastStoredChangeId >= changeId)) {
                // Example: if the stored id is already 12 and the answer is 12, the wait closes at
                // once; an answer of -1 closes it too.
                closeMark(lock, eDorerAttributeLastStoredChangeID);
            }
        } else {
            report(false, "responseStoredChange",
                   "CDorerShellNotificationConsumer::%s() : cookie check failed( need: %d, got: %d )",
                   "responseStoredChange", CDorerShellCommand::sStoreCookie, cookie);
        }
    }
    triggerAction(ok);
}

void CDorerShellNotificationConsumer::onLastStoredChangeId(int32_t changeId) {
    bool closed;
    {
        CDorerShellSharedDataLock lock;
        report(false, "onLastStoredChangeId", "CDorerShellNotificationConsumer::%s() : old( %d ) new( %d )",
               "onLastStoredChangeId", CDorerShellCommand::sLastStoredChangeId, changeId);
        // Recorded even when no wait is open, so that responseStoredChange can later compare a
        // store's answer against it.
        CDorerShellCommand::sLastStoredChangeId = changeId;
        // Needs both the condition and an outstanding mark, so an unsolicited report only records
        // the id and ends nothing.
        closed = lastStoreIsOnThePage(lock) && closeMark(lock, eDorerAttributeLastStoredChangeID);
    }
    // Only a report that closes the mark reaches triggerAction, so repeated reports never add
    // extra results.
    if (closed) triggerAction(true);
}

void CDorerShellNotificationConsumer::onPageChangeId(int32_t changeId) {
    bool closed;
    {
        CDorerShellSharedDataLock lock;
        // This is the page side of the same wait; whichever of the two ids reaches the pending id
        // last closes the mark.
        CDorerShellCommand::sPageChangeId = changeId;
        closed = lastStoreIsOnThePage(lock) && closeMark(lock, eDorerAttributeLastStoredChangeID);
    }
    if (closed) triggerAction(true);
}

void CDorerShellNotificationConsumer::onTimer() {
    bool closed;
    {
        CDorerShellSharedDataLock lock;
        // The short-circuit closes the state mark first; the stored-id mark closes on this expiry
        // only when no state mark was outstanding.
        closed = closeMark(lock, eOnOffCurrentOperatingState) || closeMark(lock, eDorerAttributeLastStoredChangeID);
    }
    triggerAction(closed);
}

void CDorerShellNotificationConsumer::triggerAction(bool ok) {
    {
        CDorerShellSharedDataLock lock;
        CDorerShellMarks* marks = lock.getMarks();
        // While any mark is outstanding, the call returns without reporting and this ok is
        // dropped, which is why a refused trigger keeps its failure in mSequenceFailed. The timer
        // keeps running meanwhile. A null marks list counts as empty.
        if (marks && !marks->isEmpty()) return;
        mTimer.stop();
        ok = ok && !mSequenceFailed;
        // Reset so the next sequence starts unfailed.
        mSequenceFailed = false;
    }
    report(false, "triggerAction", "CDorerShellNotificationConsumer::%s() : Sequence result: '%s'", "triggerAction",
           ok ? "Success" : "Failed");
    // Called after the lock is released, once per finished sequence.
    mOwner.commandFinished(ok);
}
