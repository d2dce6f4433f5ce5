/*
 * Asks the Admin service for its action log and reports the collected error identifiers as one
 * line after mPrefix. prepare registers the action-log mark only while the proxy is connected, and
 * otherwise presets "proxy disconnected". start sends the request under the shared-data lock and
 * watches the mark. finish turns the errors into the text, keeping the result's error code.
 */
#include "CDorerShellCommandLastResult.h"

#include "CDSYSDorerAdminProxy.h"
#include "CDorerShellNotificationConsumer.h"
#include "NDorerShellResources.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandLastResult");

bool isAdminConnected() { return CDorerShellCommand::sAdminProxy && CDorerShellCommand::sAdminProxy->isConnected(); }

}  // namespace

void CDorerShellCommandLastResult::prepare() {
    if (isAdminConnected()) {
        registerMarks({eAdminActionLog});
    } else {
        mResult = CDorerShellResult(eShellProxyDisconnected, CQFString());
    }
}

void CDorerShellCommandLastResult::start() {
    const CQFTraceScope trace(kScope, "start");
    trace.sendFormattedMessage("CDorerShellCommandLastResult::%s()", "start");
    bool requested = false;
    {
        CDorerShellSharedDataLock lock;
        CDorerShellMarks* marks = lock.getMarks();
        if (marks && !marks->isEmpty()) {
            mResult = CDorerShellResult(eShellValid, CQFString());
            requested = sAdminProxy->requestActionLog(sConsumer->getAdminConsumer()) != -1;
        } else {
            trace.sendFormattedMessage("CDorerShellCommandLastResult::%s() : marks are empty", "start");
        }
    }
    // A valid result that is not followed by a watch means the request returned -1. The mark is
    // released, and the answer is marked lost so finish does not wait. The command then fails with
    // "admin request failed".
    if (requested) {
        watchAnswer(eAdminActionLog, {eAdminActionLog});
    } else if (mResult.isValid()) {
        releaseMarks({eAdminActionLog});
        setAnswerLost();
        mResult = CDorerShellResult(eShellAdminRequestFailed, CQFString());
    }
    reportCompletion(mResult.isValid());
}

void CDorerShellCommandLastResult::finish() {
    CQFTraceScope(kScope, "finish").sendFormattedMessage("CDorerShellCommandLastResult::%s()", "finish");
    if (!isAnswerLost() && mResult.isValid() && !isAdminConnected()) {
        // The answer was the framework's for a service that went away: no log came.
        setAnswerLost();
        mResult = CDorerShellResult(eShellAdminRequestFailed, CQFString());
    }
    collectServerErrors();
    CQFString text = mPrefix;
    const std::vector<EErrorId> errors = getErrors();
    if (errors.empty()) text.append("OK");
    // Errors are joined by commas, e.g. two give "<prefix>A,B", and none gives "<prefix>OK".
    // clearErrors then empties the list once it is in the text.
    for (size_t i = 0; i < errors.size(); ++i) {
        if (i) text.append(',');
        text.append(NDorerShellResources::toString(errors[i]));
    }
    clearErrors();
    // Without the action log the list goes on the error line of the reason.
    mResult = CDorerShellResult(mResult.getError(), text);
}
